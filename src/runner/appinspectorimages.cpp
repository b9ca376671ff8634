// The inspector's commands that write files: object and desktop pictures, table contents,
// and object snapshots.

#include "runner/appinspector.h"

#include "objectmodel/object.h"
#include "runner/inspectorcommandline.h"
#include "shared/filereplacement.h"
#include "shared/uiabstraction/elementxmlwriter.h"
#include "shared/uiabstraction/recordreader.h"
#include "shared/uiabstraction/uielement.h"

#include <QBuffer>
#include <QImage>
#include <QRect>
#include <QXmlStreamWriter>

namespace Pravik {

namespace {

// A file the user named, whole or not at all (a full disk leaves no empty file behind).
bool writeFile(const QString &fileName, const QByteArray &content, QString *error)
{
    // openFailed tells a file that could not be opened apart from a write that failed later. It
    // chooses which of the two messages is used.
    QString reason;
    bool openFailed = false;
    if (FileReplacement::replace(fileName, content, &reason, &openFailed))
        return true;
    *error = (openFailed ? QStringLiteral("Failed to open file '%1': %2") : QStringLiteral("Writing file '%1' failed: %2"))
                 .arg(fileName, reason);
    return false;
}

// The table as XML: its size, the column headers and each row's cells.
bool createTableXmlFile(const QString &fileName, const QVariantMap &table, QString *error)
{
    // Missing keys read as 0 or as empty lists. Zero rows gives a table with only its attributes
    // and header.
    const int rows = table.value(QStringLiteral("rows")).toInt();
    const int columns = table.value(QStringLiteral("columns")).toInt();
    const QStringList headers = table.value(QStringLiteral("headers")).toStringList();
    const QStringList cells = table.value(QStringLiteral("cells")).toStringList();
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("table"));
    xml.writeAttribute(QStringLiteral("rows"), QString::number(rows));
    xml.writeAttribute(QStringLiteral("columns"), QString::number(columns));
    xml.writeStartElement(QStringLiteral("header"));
    for (const QString &header : headers)
        xml.writeTextElement(QStringLiteral("column"), header);
    xml.writeEndElement();
    // Cells arrive as one flat list in row-major order, so cell (row, column) is at
    // row*columns+column. For example, with 3 columns, row 1 column 2 is index 5. value() turns
    // missing entries into empty cells.
    for (int row = 0; row < rows; ++row) {
        xml.writeStartElement(QStringLiteral("row"));
        for (int column = 0; column < columns; ++column)
            xml.writeTextElement(QStringLiteral("cell"), cells.value(row * columns + column));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The whole document is built in memory first, then written in one step.
    return writeFile(fileName, content, error);
}

// The snapshot's elements, pictures included and every node an element of its own, inside
// one root element: "ui" for an object dump, "dared" for a visual verification.
bool writeSnapshotXml(const QString &fileName, const QString &rootName, const UIAbstraction::UIElement &element,
                      QString *error)
{
    UIAbstraction::ElementXmlWriter::Options options;
    // Pictures are included and transparent nodes are not folded, so every node of the tree
    // appears as its own element.
    options.includeImages = true;
    options.foldTransparentNodes = false;
    const UIAbstraction::ElementXmlWriter writer(options);
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(rootName);
    // The root always carries version 1.0, whichever root name is used.
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeElement(xml, element);
    xml.writeEndElement();
    xml.writeEndDocument();
    return writeFile(fileName, content, error);
}

// The image in the given format, or nothing when it cannot be encoded.
QByteArray encodedImage(const QImage &image, const char *format)
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    // An empty array stands for failure; callers test isEmpty on the result.
    return image.save(&buffer, format) ? content : QByteArray();
}

} // namespace

void AppInspector::commandGrabWindow(const QString &, const QStringList &arguments)
{
    // The optional third argument is converted with toInt, becoming 0 when it is absent. It is
    // sent with the object's id to spyGrabObject.
    if (arguments.size() != 2 && arguments.size() != 3) {
        writeError(QStringLiteral("Error grabWindow: expected 2 or 3 arguments"));
        return;
    }
    const QString &name = arguments.at(0);
    const QString &fileName = arguments.at(1);
    const SharedPtr<Object> object = findObject(name);
    QImage image;
    if (object) {
        bool failed = false;
        const QVariant answer =
            m_session.connections().call(currentAppId(), QStringLiteral("spyGrabObject"), {object->id(), arguments.value(2).toInt()}, &failed);
        if (!failed)
            image = QImage::fromData(answer.toByteArray(), "PNG");
    }
    // The picture is re-encoded as XPM before it is written.
    const QByteArray content = image.isNull() ? QByteArray() : encodedImage(image, "XPM");
    QString error;
    // A missing object, no picture, a failed encoding and a failed write all give the same
    // grabwindowfailed reply plus one error line.
    if (content.isEmpty() || !writeFile(fileName, content, &error)) {
        writeReply(QStringLiteral("@grabwindowfailed %1\t%2").arg(name, fileName));
        writeError(QStringLiteral("Error grabWindow: Could not grab %1 %2").arg(name, fileName));
        return;
    }
    // The byte count reported is that of the XPM data written to the file.
    writeReply(QStringLiteral("@pixmap got %1 bytes").arg(content.size()));
}

void AppInspector::commandGrabDesktop(const QString &command, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        writeError(QStringLiteral("Error grabDesktop: expected one argument"));
        return;
    }
    bool failed = false;
    // The answer is a map holding PNG data under "image" and a rectangle under "geometry". An
    // empty map is treated as failure.
    const QVariantMap answer = m_session.connections().call(currentAppId(), QStringLiteral("spyDesktopScreenshot"), {}, &failed).toMap();
    if (failed || answer.isEmpty()) {
        fail(command, QStringLiteral("Desktop screenshot failed"));
        return;
    }
    const QImage image = QImage::fromData(answer.value(QStringLiteral("image")).toByteArray(), "PNG");
    if (image.isNull()) {
        fail(command, QStringLiteral("Application returned an invalid image"));
        return;
    }
    const QByteArray content = encodedImage(image, "PNG");
    // reason starts with a message for the case where encoding fails. FileReplacement::replace
    // writes its own reason into it when replacing fails.
    QString reason = QStringLiteral("the picture cannot be encoded");
    if (content.isEmpty() || !FileReplacement::replace(arguments.first(), content, &reason)) {
        fail(command, QStringLiteral("Writing file '%1' failed: %2").arg(arguments.first(), reason));
        return;
    }
    const QRect geometry = answer.value(QStringLiteral("geometry")).toRect();
    // Example: a 1920 by 1080 picture with a geometry of (0, 0, 1920, 1080) gives "1920x1080 0 0
    // 1920 1080".
    pass(command, QStringLiteral("%1x%2 %3 %4 %5 %6")
                      .arg(image.width())
                      .arg(image.height())
                      .arg(geometry.x())
                      .arg(geometry.y())
                      .arg(geometry.width())
                      .arg(geometry.height()));
}

void AppInspector::commandRetrieveTable(const QString &command, const QStringList &arguments)
{
    if (arguments.size() != 2) {
        writeError(QStringLiteral("Error retrieveTable: expected 2 arguments"));
        return;
    }
    const QString &name = arguments.at(0);
    SharedPtr<Object> table = findObject(name);
    if (!table) {
        fail(command, QStringLiteral("Object '") + name + QStringLiteral("' Not Found"));
        return;
    }
    // A table cell stands for its table. The contents are read from the object its parentTable
    // property gives.
    if (table->className() == QLatin1String("TableCell")) {
        table = table->property(QStringLiteral("parentTable"));
        if (!table || table->isNull()) {
            fail(command, QStringLiteral("Parent table for cell '") + name + QStringLiteral("' not found"));
            return;
        }
    }
    bool failed = false;
    const QVariant answer = m_session.connections().call(currentAppId(), QStringLiteral("spyTableContents"), {table->id()}, &failed);
    QString error;
    // A map answer is expected. Otherwise the reason is "Communication error" for a failed call,
    // or else the AUT's last error.
    if (failed || answer.type() != QVariant::Map) {
        bool noReason = false;
        const QString reason = failed ? QStringLiteral("Communication error")
                                      : m_session.connections().call(currentAppId(), QStringLiteral("getLastError"), {}, &noReason).toString();
        fail(command, QStringLiteral("Could not fetch table contents from '") + name + QStringLiteral("': ") + reason);
        return;
    }
    // The table is written as XML to the second argument's file. A write error becomes the failure
    // detail.
    if (!createTableXmlFile(arguments.at(1), answer.toMap(), &error)) {
        fail(command, QStringLiteral("Could not fetch table contents from '") + name + QStringLiteral("': ") + error);
        return;
    }
    pass(command, escapeInspectorText(arguments.at(1)));
}

void AppInspector::commandRetrieveDared(const QString &command, const QStringList &arguments)
{
    if (arguments.size() != 2) {
        writeError(QStringLiteral("Error retrieveDared: expected 2 arguments"));
        return;
    }
    // The visual verification snapshot passes an empty option to the AUT.
    const FunctionCallResult<std::shared_ptr<UIAbstraction::UIElement>> snapshot = requestObjectSnapshot(arguments.first(), QString());
    if (snapshot.failed()) {
        // ObjectNotFound gets the not-found wording. Any other failure is prefixed and carries the
        // snapshot's reason.
        fail(command, snapshot.errorCode() == ErrorCode::ObjectNotFound
                          ? QStringLiteral("Object '") + arguments.first() + QStringLiteral("' Not Found")
                          : QStringLiteral("Could not create titan VP for '") + arguments.first()
                                + QStringLiteral("': ") + snapshot.errorText());
        return;
    }
    QString error;
    if (!writeSnapshotXml(arguments.at(1), QStringLiteral("dared"), *snapshot.value(), &error)) {
        fail(command, error);
        return;
    }
    pass(command, escapeInspectorText(arguments.at(1)));
}

void AppInspector::commandDumpObject(const QString &command, const QStringList &arguments)
{
    if (arguments.size() != 2 && arguments.size() != 3) {
        writeError(QStringLiteral("Error dumpObject: expected 2 or 3 arguments"));
        return;
    }
    const FunctionCallResult<std::shared_ptr<UIAbstraction::UIElement>> snapshot =
        requestObjectSnapshot(arguments.first(), arguments.value(2));
    if (snapshot.failed()) {
        fail(command, snapshot.errorCode() == ErrorCode::ObjectNotFound
                          ? QStringLiteral("Object '") + arguments.first() + QStringLiteral("' Not Found")
                          : snapshot.errorText());
        return;
    }
    QString error;
    if (!writeSnapshotXml(arguments.at(1), QStringLiteral("ui"), *snapshot.value(), &error)) {
        fail(command, error);
        return;
    }
    pass(command, escapeInspectorText(arguments.at(1)));
}

FunctionCallResult<std::shared_ptr<UIAbstraction::UIElement>> AppInspector::requestObjectSnapshot(const QString &name,
                                                                                                 const QString &option)
{
    using Result = FunctionCallResult<std::shared_ptr<UIAbstraction::UIElement>>;
    const SharedPtr<Object> object = findObject(name);
    if (!object)
        return Result::failure(ErrorCode::ObjectNotFound, QStringLiteral("Object '%1' Not Found").arg(name));
    bool failed = false;
    // spySnapshot gets the object's id and the option. An encoded byte array is expected back.
    const QVariant answer = m_session.connections().call(currentAppId(), QStringLiteral("spySnapshot"), {object->id(), option}, &failed);
    if (failed)
        return Result::failure(QStringLiteral("Communication error"));
    // Any other answer type means the AUT gave no snapshot. Its last error, when non-empty,
    // becomes the reason.
    if (answer.type() != QVariant::ByteArray) {
        bool noReason = false;
        const QString reason = m_session.connections().call(currentAppId(), QStringLiteral("getLastError"), {}, &noReason).toString();
        return Result::failure(reason.isEmpty() ? QStringLiteral("The application gave no snapshot") : reason);
    }
    // The record must first pass read(), which also fills id. Only then is the element tree
    // parsed, and a null element carries the reader's error.
    UIAbstraction::RecordReader reader(answer.toByteArray());
    QString id;
    std::unique_ptr<UIAbstraction::UIElement> element = reader.read(&id) ? reader.readElement() : nullptr;
    if (!element)
        return Result::failure(QStringLiteral("The application's snapshot cannot be read: ") + reader.error());
    // Ownership moves from the unique_ptr into a shared_ptr held by the result.
    return Result(std::shared_ptr<UIAbstraction::UIElement>(std::move(element)));
}

} // namespace Pravik
