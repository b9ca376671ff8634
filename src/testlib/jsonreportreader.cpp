/*
 * Parses a "pravik-report" JSON document, as JsonReportGenerator writes it, back into a
 * TestRunRecord. read first checks the text with jsoncpp, then parses it with QJsonDocument and
 * checks the format and major version. It fills the run from the root and hands each element of
 * "testCases" to readTestCase, which uses readEntry and readStep in turn. Each reader helper
 * returns false with a message in *error that names where the fault lies, such as "test case 2,
 * step 3", and read turns the first such message into a failed result. Absent or null members
 * leave the field's default in place, so optional members need no separate check.
 */
#include "testlib/jsonreportreader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <json/reader.h>

#include <cmath>

#include <memory>
#include <string>

namespace Pravik {

namespace {

using Result = FunctionCallResult<TestRunRecord>;

// An absent or null member leaves *out untouched and succeeds; any other non-string value fails
// with a message naming the place and the key.
bool readString(const QJsonObject &object, const char *key, QString *out, QString *error,
                const QString &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString()) {
        *error = QStringLiteral("%1: \"%2\" is not a string").arg(where, QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

bool readInt(const QJsonObject &object, const char *key, int *out, QString *error, const QString &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    // The negated range test also fails for NaN; 3.5 fails as not whole and 2147483648 as out of
    // range, while 7.0 gives 7.
    const double number = value.toDouble();
    // Range first: converting an out-of-range double to an integer is undefined.
    if (!value.isDouble() || !(number >= -2147483648.0 && number <= 2147483647.0)
        || number != std::floor(number)) {
        *error = QStringLiteral("%1: \"%2\" is not an integer").arg(where, QLatin1String(key));
        return false;
    }
    *out = static_cast<int>(number);
    return true;
}

// Milliseconds of a long run; doubles hold integers exactly up to 2^53.
bool readInt64(const QJsonObject &object, const char *key, qint64 *out, QString *error, const QString &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    const double number = value.toDouble();
    // The bounds are ±2^53, beyond which doubles no longer hold every integer; the whole-number
    // check is the same as in readInt.
    if (!value.isDouble() || !(number >= -9007199254740992.0 && number <= 9007199254740992.0)
        || number != std::floor(number)) {
        *error = QStringLiteral("%1: \"%2\" is not an integer").arg(where, QLatin1String(key));
        return false;
    }
    *out = static_cast<qint64>(number);
    return true;
}

bool readTime(const QJsonObject &object, const char *key, QDateTime *out, QString *error,
              const QString &where)
{
    QString text;
    if (!readString(object, key, &text, error, where))
        return false;
    // An empty string counts as absent and keeps the default time; only non-empty text must parse.
    if (text.isEmpty())
        return true;
    *out = parseReportTime(text);
    if (!out->isValid()) {
        *error = QStringLiteral("%1: \"%2\" is not a time").arg(where, QLatin1String(key));
        return false;
    }
    return true;
}

bool readEntry(const QJsonValue &value, ResultEntry *entry, QString *error, const QString &where)
{
    if (!value.isObject()) {
        *error = where + QStringLiteral(": not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    // A code that ResultTypes::isKnown accepts wins; otherwise the identifier in "type" must be
    // known. code starts at -1 and stays so when the member is absent.
    int code = -1;
    QString identifier;
    if (!readInt(object, "code", &code, error, where) || !readString(object, "type", &identifier, error, where))
        return false;
    if (ResultTypes::isKnown(code)) {
        entry->type = static_cast<ResultType>(code);
    } else if (!ResultTypes::fromIdentifier(identifier, &entry->type)) {
        *error = QStringLiteral("%1: unknown result type").arg(where);
        return false;
    }
    if (!readTime(object, "time", &entry->time, error, where)
        || !readString(object, "message", &entry->message, error, where)
        || !readString(object, "detail", &entry->detail, error, where)
        || !readString(object, "file", &entry->file, error, where)
        || !readInt(object, "durationMs", &entry->durationMs, error, where))
        return false;
    // Every negative duration becomes -1, the value for none, matching the generator, which omits
    // negatives.
    if (entry->durationMs < 0)
        entry->durationMs = -1;
    const QJsonValue stack = object.value(QLatin1String("callStack"));
    if (!stack.isUndefined() && !stack.isNull()) {
        if (!stack.isArray()) {
            *error = where + QStringLiteral(": \"callStack\" is not a list");
            return false;
        }
        for (const QJsonValue &frameValue : stack.toArray()) {
            if (!frameValue.isObject()) {
                *error = where + QStringLiteral(": a call stack frame is not an object");
                return false;
            }
            QString file;
            int line = 0;
            if (!readString(frameValue.toObject(), "file", &file, error, where)
                || !readInt(frameValue.toObject(), "line", &line, error, where))
                return false;
            entry->callStack.emplace_back(file, line);
        }
    }
    return true;
}

bool readStep(const QJsonValue &value, TestStep *step, const QString &baseDirectory, QString *error,
              const QString &where)
{
    if (!value.isObject()) {
        *error = where + QStringLiteral(": not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    QString outcome;
    if (!readString(object, "action", &step->action, error, where)
        || !readString(object, "target", &step->target, error, where)
        || !readTime(object, "time", &step->time, error, where)
        || !readInt64(object, "offsetMs", &step->offsetMs, error, where)
        || !readInt64(object, "videoOffsetMs", &step->videoOffsetMs, error, where)
        || !readInt(object, "durationMs", &step->durationMs, error, where)
        || !readString(object, "outcome", &outcome, error, where)
        || !readString(object, "error", &step->error, error, where)
        || !readString(object, "picture", &step->picture, error, where))
        return false;
    // An absent or empty outcome keeps the step's default; a non-empty unknown one fails.
    if (!outcome.isEmpty() && !stepOutcomeFromIdentifier(outcome, &step->outcome)) {
        *error = QStringLiteral("%1: unknown step outcome \"%2\"").arg(where, outcome);
        return false;
    }
    // A negative video offset collapses to -1, meaning no video position, and a negative duration
    // is clamped to 0.
    if (step->videoOffsetMs < 0)
        step->videoOffsetMs = -1;
    if (step->durationMs < 0)
        step->durationMs = 0;
    // This undoes the generator's relative paths: with base /r/out, shots/a.png becomes
    // /r/out/shots/a.png, and cleanPath folds any ../ parts. Absolute paths, and any path when
    // there is no base, are kept.
    if (!step->picture.isEmpty() && !baseDirectory.isEmpty() && QFileInfo(step->picture).isRelative())
        step->picture = QDir::cleanPath(QDir(baseDirectory).absoluteFilePath(step->picture));
    const QJsonValue location = object.value(QLatin1String("location"));
    if (!location.isUndefined() && !location.isNull()) {
        if (!location.isObject()) {
            *error = where + QStringLiteral(": \"location\" is not an object");
            return false;
        }
        QString file;
        int line = 0;
        if (!readString(location.toObject(), "file", &file, error, where)
            || !readInt(location.toObject(), "line", &line, error, where))
            return false;
        step->location = LineInfo(file, line);
    }
    return true;
}

bool readTestCase(const QJsonValue &value, TestCaseRecord *testCase, const QString &baseDirectory, QString *error,
                  const QString &where)
{
    if (!value.isObject()) {
        *error = where + QStringLiteral(": not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    // Only these members and those read below are taken; "status", "counts", "outcome", "final"
    // and "attempts", which the generator writes, are not read back.
    if (!readString(object, "name", &testCase->name, error, where)
        || !readString(object, "directory", &testCase->directory, error, where)
        || !readString(object, "summary", &testCase->summary, error, where)
        || !readString(object, "description", &testCase->description, error, where)
        || !readTime(object, "start", &testCase->startTime, error, where)
        || !readTime(object, "end", &testCase->endTime, error, where)
        || !readInt(object, "attempt", &testCase->retryAttempt, error, where))
        return false;
    const QJsonValue complete = object.value(QLatin1String("complete"));
    // Unlike the other members, a null "complete" is rejected, because only an absent one is
    // allowed besides true or false; an absent one reads as false.
    if (!complete.isUndefined() && !complete.isBool()) {
        *error = where + QStringLiteral(": \"complete\" is not true or false");
        return false;
    }
    testCase->complete = complete.toBool(false);
    const QJsonValue results = object.value(QLatin1String("results"));
    if (!results.isUndefined() && !results.isArray()) {
        *error = where + QStringLiteral(": \"results\" is not a list");
        return false;
    }
    // An absent "results" gives an empty array, so a test case without entries is valid.
    const QJsonArray entries = results.toArray();
    testCase->entries.reserve(static_cast<size_t>(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        ResultEntry entry;
        // Positions in messages count from 1, as in "test case 2, result 3".
        if (!readEntry(entries.at(i), &entry, error, QStringLiteral("%1, result %2").arg(where).arg(i + 1)))
            return false;
        testCase->entries.push_back(std::move(entry));
    }
    const QJsonValue stepsValue = object.value(QLatin1String("steps"));
    if (!stepsValue.isUndefined() && !stepsValue.isArray()) {
        *error = where + QStringLiteral(": \"steps\" is not a list");
        return false;
    }
    // An absent "steps" gives no steps, mirroring the generator, which omits an empty list.
    const QJsonArray steps = stepsValue.toArray();
    testCase->steps.reserve(static_cast<size_t>(steps.size()));
    for (int i = 0; i < steps.size(); ++i) {
        TestStep step;
        if (!readStep(steps.at(i), &step, baseDirectory, error, QStringLiteral("%1, step %2").arg(where).arg(i + 1)))
            return false;
        testCase->steps.push_back(std::move(step));
    }
    return true;
}

// Qt's parser loses memory on a repeated key whose value is a list or an object, and a
// repeated key means a damaged report anyway: jsoncpp refuses those first.
bool checkSyntax(const QByteArray &json, QString *error)
{
    // Rejects duplicate keys and comments; the parsed tree is discarded, since only the verdict
    // matters.
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    builder["allowComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (reader->parse(json.constData(), json.constData() + json.size(), &root, &errors))
        return true;
    *error = QStringLiteral("not valid JSON: ") + QString::fromStdString(errors).simplified().remove(QLatin1String("* "));
    return false;
}

} // namespace

FunctionCallResult<TestRunRecord> JsonReportReader::read(const QByteArray &json, const QString &baseDirectory)
{
    QString syntaxError;
    // The syntax check runs first so that Qt's parser never sees a repeated key.
    if (!checkSyntax(json, &syntaxError))
        return Result::failure(syntaxError);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Qt's own parse error is still reported, with its byte offset.
    if (parseError.error != QJsonParseError::NoError)
        return Result::failure(QStringLiteral("not valid JSON at offset %1: %2")
                                   .arg(parseError.offset)
                                   .arg(parseError.errorString()));
    if (!document.isObject())
        return Result::failure(QStringLiteral("the report is not a JSON object"));
    const QJsonObject root = document.object();
    // A missing or non-string format reads as an empty string and fails here.
    if (root.value(QLatin1String("format")).toString() != QLatin1String("pravik-report"))
        return Result::failure(QStringLiteral("not a Pravik json report"));
    const QString version = root.value(QLatin1String("version")).toString();
    // Any 1.x version is accepted, so every minor version must stay readable by this code; a
    // missing version reads as empty and fails.
    if (!version.startsWith(QLatin1String("1.")))
        return Result::failure(QStringLiteral("unsupported json report version \"%1\"").arg(version));

    TestRunRecord run;
    QString error;
    const QString where = QStringLiteral("report");
    if (!readString(root, "suite", &run.suiteName, &error, where)
        || !readTime(root, "start", &run.startTime, &error, where)
        || !readTime(root, "end", &run.endTime, &error, where))
        return Result::failure(error);
    if (!readString(root, "shard", &run.shard, &error, where))
        return Result::failure(error);
    // shardedSelection is read whether or not a shard is present, and every element must be a
    // string.
    const QJsonValue selection = root.value(QLatin1String("shardedSelection"));
    if (!selection.isUndefined() && !selection.isNull()) {
        if (!selection.isArray())
            return Result::failure(QStringLiteral("report: \"shardedSelection\" is not a list"));
        for (const QJsonValue &name : selection.toArray()) {
            if (!name.isString())
                return Result::failure(QStringLiteral("report: \"shardedSelection\" holds a value that is no name"));
            run.shardedSelection << name.toString();
        }
    }
    const QJsonValue testCases = root.value(QLatin1String("testCases"));
    // testCases is the only required member: absent or null fails, while an empty list gives a run
    // without test cases.
    if (!testCases.isArray())
        return Result::failure(QStringLiteral("report: \"testCases\" is missing or not a list"));
    const QJsonArray list = testCases.toArray();
    for (int i = 0; i < list.size(); ++i) {
        TestCaseRecord testCase;
        // Reading stops at the first faulty test case, and nothing of the partial run is returned.
        if (!readTestCase(list.at(i), &testCase, baseDirectory, &error, QStringLiteral("test case %1").arg(i + 1)))
            return Result::failure(error);
        run.testCases.push_back(std::move(testCase));
    }
    return run;
}

} // namespace Pravik
