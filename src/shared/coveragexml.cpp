/*
 * Turns CoverageElement trees into coverage report XML and back. Writing to a file builds the
 * whole document in a memory buffer through the device overload, and only then hands the bytes to
 * FileReplacement. The device overload wraps the roots in ui, execution and state, and
 * writeElement recurses over children. read walks the same structure with readNextStartElement,
 * skipping any element it does not know, while readElements and readElement call each other for
 * nested children. Depth is checked against MaxDepth, so an overly deep file ends in an error.
 * Null and empty strings are kept apart on both sides, so reading a report and writing it again
 * gives the same attributes back.
 */
#include "shared/coveragexml.h"

#include "shared/filereplacement.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace Pravik::CoverageXml {

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Nothing is written for an empty map. A property with an empty value gets no string child, and
// readProperties reads it back as a null value.
void writeProperties(QXmlStreamWriter &xml, const QString &name, const QMap<QString, QString> &properties)
{
    if (properties.isEmpty())
        return;
    xml.writeStartElement(name);
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), it.key());
        if (!it.value().isEmpty())
            xml.writeTextElement(QStringLiteral("string"), it.value());
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// Height and width come from the corners, widened first. For example, left 0 and right INT_MAX
// give width 2147483648, which does not fit in an int.
void writeGeometry(QXmlStreamWriter &xml, const QRect &rect, bool isRelative)
{
    xml.writeStartElement(QStringLiteral("geometry"));
    xml.writeAttribute(QStringLiteral("isRelative"), flag(isRelative));
    xml.writeTextElement(QStringLiteral("x"), QString::number(rect.x()));
    xml.writeTextElement(QStringLiteral("y"), QString::number(rect.y()));
    // Counted wide: a rectangle from an application may span more than an int can say.
    xml.writeTextElement(QStringLiteral("height"), QString::number(qint64(rect.bottom()) - rect.top() + 1));
    xml.writeTextElement(QStringLiteral("width"), QString::number(qint64(rect.right()) - rect.left() + 1));
    xml.writeEndElement();
}

// A start tag's attribute, null when the tag has none; present but empty stays non-null, so
// that writing it again gives the attribute back.
QString attribute(const QXmlStreamReader &xml, const char *name)
{
    if (!xml.attributes().hasAttribute(QLatin1String(name)))
        return QString();
    const QString value = xml.attributes().value(QLatin1String(name)).toString();
    // An empty attribute value may come back null from toString; the literal turns it into an
    // empty but non-null string.
    return value.isNull() ? QStringLiteral("") : value;
}

// The text of the element the reader stands on; never null, since the element is there.
QString text(QXmlStreamReader &xml)
{
    const QString value = xml.readElementText();
    return value.isNull() ? QStringLiteral("") : value;
}

// Text that is not a number, or that overflows an int, gives 0, as toInt returns on failure.
int number(QXmlStreamReader &xml)
{
    return xml.readElementText().toInt();
}

QMap<QString, QString> readProperties(QXmlStreamReader &xml)
{
    QMap<QString, QString> properties;
    // A repeated property name keeps its last value, and a property without a name attribute is
    // stored under an empty name.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("property")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString name = attribute(xml, "name");
        QString value;
        // Of several string children the last one wins, and other children are skipped.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("string"))
                value = text(xml);
            else
                xml.skipCurrentElement();
        }
        properties.insert(name, value);
    }
    return properties;
}

// A geometry the writer would not write (empty, or reaching past the int range) reads as none.
void readGeometry(QXmlStreamReader &xml, CoverageElement *element)
{
    // Only "1" counts as relative; a missing or different value reads as absolute.
    const bool isRelative = xml.attributes().value(QLatin1String("isRelative")) == QLatin1String("1");
    qint64 x = 0, y = 0, width = 0, height = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("x"))
            x = number(xml);
        else if (xml.name() == QLatin1String("y"))
            y = number(xml);
        else if (xml.name() == QLatin1String("width"))
            width = number(xml);
        else if (xml.name() == QLatin1String("height"))
            height = number(xml);
        else
            xml.skipCurrentElement();
    }
    constexpr qint64 top = std::numeric_limits<int>::max();
    // x and y come from int-sized text, so these sums fit in qint64. For example, x 2147483000
    // with width 1000 reaches 2147483999, which is past int's top, so the geometry is dropped.
    if (width <= 0 || height <= 0 || x + width - 1 > top || y + height - 1 > top)
        return;
    // By its corners: QRect's own (x, y, width, height) adds x and width as ints.
    element->geometry = QRect(QPoint(int(x), int(y)), QPoint(int(x + width - 1), int(y + height - 1)));
    element->isGeometryRelative = isRelative;
}

void readAbstractProperties(QXmlStreamReader &xml, CoverageElement *element)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("visual")) {
            element->isWindowNode = xml.attributes().value(QLatin1String("isTopLevel")) == QLatin1String("1");
            const auto shown = xml.attributes().value(QLatin1String("shown"));
            // A missing or empty shown value leaves Unknown, which matches writeElement leaving it
            // out for Unknown. Any other value than "1" reads as Never.
            if (!shown.isEmpty())
                element->shown = shown == QLatin1String("1") ? CoverageElement::Shown::Yes : CoverageElement::Shown::Never;
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("geometry")) {
            readGeometry(xml, element);
        } else if (xml.name() == QLatin1String("text")) {
            element->text = text(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
}

// Declared ahead because readElement and readElements call each other for nested children.
void readElements(QXmlStreamReader &xml, std::vector<CoverageElement> *into, int depth);

// Reads the <element> the reader stands on, up to and including its end tag.
CoverageElement readElement(QXmlStreamReader &xml, int depth)
{
    CoverageElement element;
    // The attributes are taken while the reader still stands on the start tag; the
    // readNextStartElement below moves past it.
    element.id = attribute(xml, "id");
    element.standardType = attribute(xml, "type");
    element.className = attribute(xml, "class");
    element.simplifiedType = attribute(xml, "simplifiedType");
    element.nameSpace = attribute(xml, "namespace");
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        // Children are matched by name in any order. A repeated one overwrites the earlier value,
        // except superclass, coveragedata and children, which add to what was read.
        if (name == QLatin1String("realname")) {
            element.realName = text(xml);
        } else if (name == QLatin1String("symbolicname")) {
            element.symbolicName = text(xml);
        } else if (name == QLatin1String("image")) {
            // The image text is kept as Latin-1 bytes; its Base64 is not decoded.
            element.imageBase64 = xml.readElementText().toLatin1();
        } else if (name == QLatin1String("superclass")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("class"))
                    element.superclasses << text(xml);
                else
                    xml.skipCurrentElement();
            }
        } else if (name == QLatin1String("abstractProperties")) {
            readAbstractProperties(xml, &element);
        } else if (name == QLatin1String("coveragedata")) {
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("coverage")) {
                    xml.skipCurrentElement();
                    continue;
                }
                // The name first: reading the count moves the reader past the start tag.
                const QString event = attribute(xml, "name");
                // A repeated event name keeps its last count.
                element.usage.insert(event, number(xml));
            }
        } else if (name == QLatin1String("properties")) {
            element.properties = readProperties(xml);
        } else if (name == QLatin1String("identifyingProperties")) {
            element.identifyingProperties = readProperties(xml);
        } else if (name == QLatin1String("children")) {
            // The nested elements are read one level deeper, which is what lets the MaxDepth check
            // in readElements stop the recursion.
            readElements(xml, &element.children, depth + 1);
        } else {
            xml.skipCurrentElement();
        }
    }
    return element;
}

// The <element>s inside the element the reader stands on, up to and including its end tag.
void readElements(QXmlStreamReader &xml, std::vector<CoverageElement> *into, int depth)
{
    // Roots come in at depth 1, so MaxDepth levels of nesting are read, and an element one level
    // deeper raises the error. After raiseError, readNextStartElement returns false, so every
    // enclosing loop ends too.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("element")) {
            xml.skipCurrentElement();
        } else if (depth > MaxDepth) {
            xml.raiseError(QStringLiteral("elements are nested deeper than %1").arg(MaxDepth));
            return;
        } else {
            into->push_back(readElement(xml, depth));
        }
    }
}

} // namespace

FunctionCallResult<void> write(const QString &fileName, const std::vector<CoverageElement> &roots,
                               const QString &application)
{
    // Made whole in memory and then put in place: a full disk left half a report behind,
    // which the suite's summary then failed to read.
    QByteArray content;
    // Everything the device overload writes lands in content, which is replaced on disk only when
    // the XML was made without error.
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    FunctionCallResult<void> written = write(&buffer, roots, application);
    if (written.failed())
        return written;
    QString reason;
    bool openFailed = false;
    // openFailed only selects the wording of the message; reason carries the cause given by
    // FileReplacement.
    if (!FileReplacement::replace(fileName, content, &reason, &openFailed))
        return FunctionCallResult<void>::failure(
            (openFailed ? QStringLiteral("Failed to open file '%1': %2") : QStringLiteral("Failed to write file '%1': %2"))
                .arg(fileName, reason));
    return {};
}

FunctionCallResult<void> write(QIODevice *device, const std::vector<CoverageElement> &roots,
                               const QString &application)
{
    // Checked before any XML is made, so a closed or read-only device gets a failure with nothing
    // written.
    if (!device || !device->isOpen())
        return FunctionCallResult<void>::failure(QStringLiteral("Device is not open!"));
    if (!device->isWritable())
        return FunctionCallResult<void>::failure(QStringLiteral("Device is not writable!"));
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("ui"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // An empty application name leaves the attribute out altogether.
    if (!application.isEmpty())
        xml.writeAttribute(QStringLiteral("application"), application);
    xml.writeStartElement(QStringLiteral("execution"));
    // With no roots the execution element stays empty, and read then returns no roots.
    if (!roots.empty()) {
        xml.writeStartElement(QStringLiteral("state"));
        for (const CoverageElement &root : roots)
            writeElement(xml, root);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer only knows that the device refused bytes; the device may say why.
    if (xml.hasError())
        return FunctionCallResult<void>::failure(
            QStringLiteral("Failed to write the report: %1").arg(device->errorString()));
    return {};
}

void writeElement(QXmlStreamWriter &xml, const CoverageElement &element)
{
    xml.writeStartElement(QStringLiteral("element"));
    // id and class are always written, even when empty. type and simplifiedType are written only
    // when non-null, and namespace only when non-empty, which is how readElement's null attributes
    // round-trip.
    xml.writeAttribute(QStringLiteral("id"), element.id);
    if (!element.standardType.isNull())
        xml.writeAttribute(QStringLiteral("type"), element.standardType);
    xml.writeAttribute(QStringLiteral("class"), element.className);
    if (!element.simplifiedType.isNull())
        xml.writeAttribute(QStringLiteral("simplifiedType"), element.simplifiedType);
    if (!element.nameSpace.isEmpty())
        xml.writeAttribute(QStringLiteral("namespace"), element.nameSpace);

    if (!element.realName.isNull())
        xml.writeTextElement(QStringLiteral("realname"), element.realName);
    if (!element.symbolicName.isNull())
        xml.writeTextElement(QStringLiteral("symbolicname"), element.symbolicName);
    if (!element.imageBase64.isEmpty()) {
        xml.writeStartElement(QStringLiteral("image"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("PNG"));
        xml.writeCharacters(QString::fromLatin1(element.imageBase64));
        xml.writeEndElement();
    }

    // superclass and abstractProperties, with its visual child, are written for every element,
    // even one with no superclasses.
    xml.writeStartElement(QStringLiteral("superclass"));
    for (const QString &superclass : element.superclasses)
        xml.writeTextElement(QStringLiteral("class"), superclass);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("abstractProperties"));
    xml.writeStartElement(QStringLiteral("visual"));
    xml.writeAttribute(QStringLiteral("isTopLevel"), flag(element.isWindowNode));
    if (element.shown != CoverageElement::Shown::Unknown)
        xml.writeAttribute(QStringLiteral("shown"), flag(element.shown == CoverageElement::Shown::Yes));
    xml.writeEndElement();
    // An invalid rectangle, such as a default QRect, writes no geometry, so isGeometryRelative is
    // not written either; readGeometry then leaves it false.
    if (element.geometry.isValid())
        writeGeometry(xml, element.geometry, element.isGeometryRelative);
    if (!element.text.isNull())
        xml.writeTextElement(QStringLiteral("text"), element.text);
    xml.writeEndElement();

    // Counts go out as element text in the map's key order, each under its event name.
    if (!element.usage.isEmpty()) {
        xml.writeStartElement(QStringLiteral("coveragedata"));
        for (auto it = element.usage.constBegin(); it != element.usage.constEnd(); ++it) {
            xml.writeStartElement(QStringLiteral("coverage"));
            xml.writeAttribute(QStringLiteral("name"), it.key());
            xml.writeCharacters(QString::number(it.value()));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }

    writeProperties(xml, QStringLiteral("properties"), element.properties);
    writeProperties(xml, QStringLiteral("identifyingProperties"), element.identifyingProperties);

    if (!element.children.empty()) {
        xml.writeStartElement(QStringLiteral("children"));
        for (const CoverageElement &child : element.children)
            writeElement(xml, child);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

FunctionCallResult<std::vector<CoverageElement>> read(QIODevice *device, QString *application)
{
    QXmlStreamReader xml(device);
    std::vector<CoverageElement> roots;
    // Only a ui root is accepted. Its application attribute is read while the reader still stands
    // on that start tag.
    if (xml.readNextStartElement() && xml.name() == QLatin1String("ui")) {
        if (application)
            *application = xml.attributes().value(QLatin1String("application")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("execution")) {
                xml.skipCurrentElement();
                continue;
            }
            while (xml.readNextStartElement()) {
                // Every state element adds its roots to the same list, so several states are
                // joined in document order.
                if (xml.name() == QLatin1String("state"))
                    readElements(xml, &roots, 1);
                else
                    xml.skipCurrentElement();
            }
        }
        // The rest of the document must be well-formed too: a report is one whole file.
        while (!xml.atEnd())
            xml.readNext();
    } else if (!xml.hasError()) {
        // A document that already failed to parse keeps the reader's own error; only one whose
        // root is not ui gets this message.
        xml.raiseError(QStringLiteral("it is no coverage report"));
    }
    // Any error, including the depth limit raised in readElements, discards the roots read so far.
    if (xml.hasError())
        return FunctionCallResult<std::vector<CoverageElement>>::failure(xml.errorString());
    return roots;
}

} // namespace Pravik::CoverageXml
