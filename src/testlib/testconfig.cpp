/*
 * Reads a test case's config.xml into a TestConfig with a strict pull parser. readTestConfig()
 * checks the path and size, then hands the bytes to ConfigReader. Its read() expects a
 * <testconfig> root, and readRoot() sends each child to readText() or readTags(), all moving
 * through next(). Every helper returns false right after fail() records the error, so read() can
 * return m_error after any false. tryReadTestConfig() narrows the result to the two texts the
 * runner uses.
 */
#include "testlib/testconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace Pravik {

namespace {

// Files larger than 1024 * 1024 bytes are refused before any parsing.
const qint64 s_maximumSize = 1024 * 1024;

class ConfigReader
{
public:
    ConfigReader(const QString &path, const QByteArray &data)
        : m_path(path)
        , m_reader(data)
    {
    }

    FunctionCallResult<TestConfig> read();

private:
    // Only the first reason is kept, so a failure reported later by a caller cannot overwrite the
    // original one. The position is wherever the reader stands when the failure is noticed.
    bool fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1:%2:%3: %4")
                          .arg(m_path)
                          .arg(m_reader.lineNumber())
                          .arg(m_reader.columnNumber())
                          .arg(reason);
        return false;
    }
    bool readerFailed()
    {
        return fail(m_reader.errorString());
    }
    // Moves to the next start or end element; other text must be blank.
    bool next(QXmlStreamReader::TokenType *type);
    bool readText(QString *text);
    bool readRoot();
    bool readTags();

    QString m_path;
    QXmlStreamReader m_reader;
    TestConfig m_config;
    QString m_error;
};

bool ConfigReader::next(QXmlStreamReader::TokenType *type)
{
    // Comments, processing instructions and the XML declaration reach the default branch and are
    // skipped. Start and end elements and the end of the document are handed back to the caller.
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
            *type = token;
            return true;
        case QXmlStreamReader::Characters:
            if (!m_reader.isWhitespace())
                return fail(QStringLiteral("unexpected text \"%1\"").arg(m_reader.text().toString().trimmed().left(40)));
            break;
        case QXmlStreamReader::DTD:
            // A document type declaration is refused outright, so no entity can be declared; any
            // entity reference that still appears is reported as unknown.
            return fail(QStringLiteral("a document type declaration is not allowed"));
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("unknown entity \"%1\"").arg(m_reader.name().toString()));
        case QXmlStreamReader::Invalid:
            return readerFailed();
        default:
            break;
        }
    }
    // When input ran out with an error set, as with a truncated document, that error is reported
    // instead of a normal end.
    if (m_reader.hasError())
        return readerFailed();
    *type = QXmlStreamReader::EndDocument;
    return true;
}

bool ConfigReader::readText(QString *text)
{
    // Character data can arrive in several tokens, for example text split around a comment, so it
    // is collected and trimmed only at the closing tag.
    QString collected;
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        switch (token) {
        case QXmlStreamReader::Characters:
            collected += m_reader.text();
            break;
        case QXmlStreamReader::EndElement:
            *text = collected.trimmed();
            return true;
        case QXmlStreamReader::StartElement:
            return fail(QStringLiteral("<%1> is not allowed inside a text element").arg(m_reader.name().toString()));
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("unknown entity \"%1\"").arg(m_reader.name().toString()));
        case QXmlStreamReader::Invalid:
            return readerFailed();
        default:
            break;
        }
    }
    // Running out of input without a reader error means the element was never closed.
    return m_reader.hasError() ? readerFailed() : fail(QStringLiteral("unexpected end of file"));
}

bool ConfigReader::readTags()
{
    QXmlStreamReader::TokenType type;
    while (next(&type)) {
        if (type == QXmlStreamReader::EndElement)
            return true;
        // Inside <tags>, reaching EndDocument means </tags> was missing, which is why that case
        // reports an unexpected end of file.
        if (type != QXmlStreamReader::StartElement || m_reader.name() != QLatin1String("tag"))
            return fail(type == QXmlStreamReader::StartElement
                            ? QStringLiteral("unexpected element <%1> in <tags>; only <tag> is allowed")
                                  .arg(m_reader.name().toString())
                            : QStringLiteral("unexpected end of file"));
        QString tag;
        if (!readText(&tag))
            return false;
        if (tag.isEmpty())
            return fail(QStringLiteral("empty <tag>"));
        // Repeated tags are dropped and the first position is kept. The comparison is
        // case-sensitive, so "Gui" and "gui" are both stored.
        if (!m_config.tags.contains(tag))
            m_config.tags << tag;
    }
    // next() returned false, so fail() has already set the error.
    return false;
}

bool ConfigReader::readRoot()
{
    bool haveSummary = false;
    bool haveDescription = false;
    bool haveTags = false;
    QXmlStreamReader::TokenType type;
    while (next(&type)) {
        // The only EndElement that can arrive here is </testconfig>, because readText() and
        // readTags() consume the end tags of the children.
        if (type == QXmlStreamReader::EndElement)
            return true;
        if (type != QXmlStreamReader::StartElement)
            return fail(QStringLiteral("unexpected end of file"));
        const QString name = m_reader.name().toString();
        if (name == QLatin1String("summary") || name == QLatin1String("description")) {
            // seen refers to the flag of whichever text element this is, so one branch serves both
            // <summary> and <description>.
            bool &seen = name == QLatin1String("summary") ? haveSummary : haveDescription;
            if (seen)
                return fail(QStringLiteral("<%1> given twice").arg(name));
            seen = true;
            if (!readText(name == QLatin1String("summary") ? &m_config.summary : &m_config.description))
                return false;
        } else if (name == QLatin1String("tags")) {
            if (haveTags)
                return fail(QStringLiteral("<tags> given twice"));
            haveTags = true;
            if (!readTags())
                return false;
        } else if (name == QLatin1String("property")) {
            // The name attribute must be read now, before readText() moves the reader past the
            // start element.
            const QString key = m_reader.attributes().value(QLatin1String("name")).toString().trimmed();
            if (key.isEmpty())
                return fail(QStringLiteral("<property> needs a non-empty name attribute"));
            if (m_config.properties.contains(key))
                return fail(QStringLiteral("property \"%1\" given twice").arg(key));
            QString value;
            if (!readText(&value))
                return false;
            // Keys are trimmed before the duplicate check, so names " a " and "a" clash.
            m_config.properties.insert(key, value);
        } else {
            return fail(QStringLiteral("unknown element <%1>; expected <summary>, <description>, <tags> or <property>")
                            .arg(name));
        }
    }
    return false;
}

FunctionCallResult<TestConfig> ConfigReader::read()
{
    QXmlStreamReader::TokenType type;
    if (!next(&type))
        return FunctionCallResult<TestConfig>::failure(m_error);
    if (type != QXmlStreamReader::StartElement) {
        fail(QStringLiteral("the file holds no <testconfig> element"));
        return FunctionCallResult<TestConfig>::failure(m_error);
    }
    if (m_reader.name() != QLatin1String("testconfig")) {
        fail(QStringLiteral("the root element is <%1>, expected <testconfig>").arg(m_reader.name().toString()));
        return FunctionCallResult<TestConfig>::failure(m_error);
    }
    const QString version = m_reader.attributes().value(QLatin1String("version")).toString();
    // A missing version is accepted, as are "1" and any "1." prefix such as "1.3"; "2" and "10"
    // are refused.
    if (!version.isEmpty() && version != QLatin1String("1") && !version.startsWith(QLatin1String("1."))) {
        fail(QStringLiteral("unsupported version \"%1\"; this version of Pravik reads version 1").arg(version));
        return FunctionCallResult<TestConfig>::failure(m_error);
    }
    if (!readRoot())
        return FunctionCallResult<TestConfig>::failure(m_error);
    // Only comments and blanks may follow the root element.
    if (!next(&type))
        return FunctionCallResult<TestConfig>::failure(m_error);
    // Only comments and blanks are skipped by next(), so any further element or text after the
    // root ends up here or fails inside next().
    if (type != QXmlStreamReader::EndDocument) {
        fail(QStringLiteral("unexpected content after </testconfig>"));
        return FunctionCallResult<TestConfig>::failure(m_error);
    }
    return m_config;
}

} // namespace

FunctionCallResult<TestConfig> readTestConfig(const QString &path)
{
    const QFileInfo info(path);
    // A missing file is not an error: the test case gets an empty configuration.
    if (!info.exists())
        return TestConfig();
    // Opening a pipe or a device could block the run for good.
    if (!info.isFile())
        return FunctionCallResult<TestConfig>::failure(
            QStringLiteral("%1: cannot be read: %2")
                .arg(path, info.isDir() ? QStringLiteral("it is a directory") : QStringLiteral("not a regular file")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FunctionCallResult<TestConfig>::failure(QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()));
    // Reading one byte more than the limit tells a file of exactly the limit from a larger one
    // without reading the whole file.
    const QByteArray data = file.read(s_maximumSize + 1);
    if (data.size() > s_maximumSize)
        return FunctionCallResult<TestConfig>::failure(
            QStringLiteral("%1: larger than %2 bytes; not a test case configuration").arg(path).arg(s_maximumSize));
    return ConfigReader(path, data).read();
}

bool tryReadTestConfig(const QString &path, QString *error, QString *summary, QString *description)
{
    FunctionCallResult<TestConfig> config = readTestConfig(path);
    if (config.failed()) {
        if (error)
            *error = config.errorText();
        return false;
    }
    // Each output pointer may be null, and only the non-null ones are written.
    if (summary)
        *summary = config.value().summary;
    if (description)
        *description = config.value().description;
    return true;
}

} // namespace Pravik
