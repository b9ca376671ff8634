// Test data: datasets read by field name, copying data files for the application, and the
// gesture files a recording saved.

#include "interpreter/dataset.h"
#include "interpreter/eventrecorder.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptapi.h"
#include "interpreter/testdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>

namespace Pravik {

namespace {

// The test case of the running interpreter, with the working directory and suite that the
// runner set (the current directory until it does).
TestDataLocations locations(ApiCall &call)
{
    // Uses the running test case's directory. The working directory comes from
    // TestDataLocations::current().
    return TestDataLocations(call.ip()->testCaseDirectory().absolutePath(),
                             TestDataLocations::current().workingDirectory());
}

// Copies one named test data file. It returns the path that copyTestData reports; an empty path
// means failure, and its error text is raised.
QJSValue copy(ApiCall &call)
{
    QString name, error;
    if (!call.atMost(1) || !call.string(0, "name", &name))
        return QJSValue();
    const QString path = copyTestData(name, locations(call), &error);
    if (path.isEmpty())
        return call.error(error);
    return path;
}

} // namespace

void registerTestDataFunctions(ScriptApi &api)
{
    api.add(QStringLiteral("testData.dataset"), [](ApiCall &call) -> QJSValue {
        QString name, error;
        if (!call.atMost(1) || !call.string(0, "name", &name))
            return QJSValue();
        // A relative name is looked up in the testdata folders; an absolute path is read as it is.
        const QString path = QFileInfo(name).isAbsolute() ? name : findTestData(name, locations(call), &error);
        if (path.isEmpty())
            return call.error(error);
        // Parse errors in the dataset file become script errors with the reader's own text.
        FunctionCallResult<Dataset> read = Dataset::fromFile(path);
        if (read.failed())
            return call.error(read.errorText());
        const Dataset &dataset = read.value();
        // Each record is built by the interpreter's internal makeRecord from four things: the
        // shared field names, its values, the dataset's absolute path and its line number. The
        // field, fieldNames and lineNumber functions read what makeRecord stores.
        QJSValue makeRecord = call.ip()->internals().property(QStringLiteral("makeRecord"));
        const QJSValue fields = call.engine()->toScriptValue(dataset.fieldNames());
        const QString file = QFileInfo(path).absoluteFilePath();
        // The array is sized to the dataset up front and filled by index in record order.
        QJSValue records = call.engine()->newArray(static_cast<uint>(dataset.size()));
        quint32 index = 0;
        for (const DatasetRecord &record : dataset.records())
            records.setProperty(index++, makeRecord.call({fields, call.engine()->toScriptValue(record.values()), file,
                                                          record.lineNumber()}));
        return records;
    });
    api.add(QStringLiteral("testData.field"), [](ApiCall &call) -> QJSValue {
        QString name;
        const QJSValue record = call.at(0);
        // A value counts as a record only if it has an array property __pravikFields. Anything
        // else is refused before the argument count is checked.
        const QJSValue fields = record.isObject() ? record.property(QStringLiteral("__pravikFields")) : QJSValue();
        if (!fields.isArray())
            return call.typeError(QStringLiteral("argument 1 (record) must be a record of testData.dataset(), not %1")
                                      .arg(ApiCall::typeName(record)));
        if (!call.atMost(2) || !call.string(1, "field", &name))
            return QJSValue();
        const QStringList names = fields.toVariant().toStringList();
        if (!names.contains(name))
            return call.error(QStringLiteral("no field '%1' in the record of %2:%3; its fields are %4")
                                  .arg(name, record.property(QStringLiteral("__pravikFile")).toString())
                                  .arg(record.property(QStringLiteral("__pravikLine")).toInt())
                                  .arg(names.join(QStringLiteral(", "))));
        return record.property(name);
    });
    api.add(QStringLiteral("testData.fieldNames"), [](ApiCall &call) -> QJSValue {
        const QJSValue record = call.at(0);
        const QJSValue fields = record.isObject() ? record.property(QStringLiteral("__pravikFields")) : QJSValue();
        if (!fields.isArray())
            return call.typeError(QStringLiteral("argument 1 (record) must be a record of testData.dataset(), not %1")
                                      .arg(ApiCall::typeName(record)));
        // Returns a fresh string array of the field names, not the record's own array.
        return call.engine()->toScriptValue(fields.toVariant().toStringList());
    });
    api.add(QStringLiteral("testData.lineNumber"), [](ApiCall &call) -> QJSValue {
        const QJSValue record = call.at(0);
        if (!record.isObject() || !record.property(QStringLiteral("__pravikFields")).isArray())
            return call.typeError(QStringLiteral("argument 1 (record) must be a record of testData.dataset(), not %1")
                                      .arg(ApiCall::typeName(record)));
        return record.property(QStringLiteral("__pravikLine"));
    });
    api.add(QStringLiteral("testData.copy"), [](ApiCall &call) { return copy(call); });
    // The form recorded scripts use.
    api.add(QStringLiteral("copyTestData"), [](ApiCall &call) { return copy(call); });

    api.add(QStringLiteral("readGesture"), [](ApiCall &call) -> QJSValue {
        QString name;
        if (!call.atMost(1) || !call.string(0, "name", &name))
            return QJSValue();
        // A name is refused whenever safeGestureName would change it, so it is used in the file
        // path exactly as given.
        if (EventRecorder::safeGestureName(name) != name)
            return call.error(QStringLiteral("'%1' is no gesture name (letters, digits, '_' and '-' only)").arg(name));
        // Reads <test case directory>/gestures/<name>.gesture in text mode and returns its content
        // decoded as UTF-8.
        const QString path = call.ip()->testCaseDirectory().filePath(QStringLiteral("gestures/%1.gesture").arg(name));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return call.error(QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
        return QString::fromUtf8(file.readAll());
    });
}

} // namespace Pravik
