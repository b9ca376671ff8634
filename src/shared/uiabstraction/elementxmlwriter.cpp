#include "shared/uiabstraction/elementxmlwriter.h"

#include "shared/uiabstraction/uielement.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Pravik::UIAbstraction {

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

void writeProperties(QXmlStreamWriter &xml, const QString &name, const QHash<QString, QString> &properties)
{
    if (properties.isEmpty())
        return;
    // Sorted, so that two reports of the same interface compare equal: a hash's own order
    // changes from process to process.
    QStringList keys = properties.keys();
    std::sort(keys.begin(), keys.end());
    xml.writeStartElement(name);
    for (const QString &key : qAsConst(keys)) {
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), key);
        const QString value = properties.value(key);
        if (!value.isEmpty())
            xml.writeTextElement(QStringLiteral("string"), value);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

QByteArray pngBase64(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

} // namespace

bool ElementXmlWriter::writeReport(const QString &fileName, const QList<const UIElement *> &roots)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("Failed to open file '%1': %2").arg(fileName, file.errorString());
        return false;
    }
    if (!writeReport(&file, roots))
        return false;
    if (!file.flush()) {
        m_error = QStringLiteral("Failed to write file '%1': %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool ElementXmlWriter::writeReport(QIODevice *device, const QList<const UIElement *> &roots)
{
    m_error.clear();
    if (!device || !device->isOpen()) {
        m_error = QStringLiteral("Device is not open!");
        return false;
    }
    if (!device->isWritable()) {
        m_error = QStringLiteral("Device is not writable!");
        return false;
    }
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("ui"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("execution"));
    if (!roots.isEmpty()) {
        xml.writeStartElement(QStringLiteral("state"));
        for (const UIElement *root : roots)
            writeElement(xml, *root);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        // The writer only knows that the device refused bytes; the device may say why.
        m_error = QStringLiteral("Failed to write the report: %1").arg(device->errorString());
        return false;
    }
    return true;
}

void ElementXmlWriter::writeElement(QXmlStreamWriter &xml, const UIElement &element) const
{
    if (m_options.foldTransparentNodes && element.isTransparentNode()) {
        for (const UIElement *child : element.children())
            writeElement(xml, *child);
        return;
    }
    xml.writeStartElement(QStringLiteral("element"));
    xml.writeAttribute(QStringLiteral("id"), element.id());
    if (!element.standardType().isNull())
        xml.writeAttribute(QStringLiteral("type"), element.standardType().name());
    xml.writeAttribute(QStringLiteral("class"), element.className);
    if (!element.simplifiedType.isNull())
        xml.writeAttribute(QStringLiteral("simplifiedType"), element.simplifiedType);
    if (!element.nameSpace.isEmpty())
        xml.writeAttribute(QStringLiteral("namespace"), element.nameSpace);

    if (!element.realName.isNull())
        xml.writeTextElement(QStringLiteral("realname"), element.realName);
    if (!element.symbolicName.isNull())
        xml.writeTextElement(QStringLiteral("symbolicname"), element.symbolicName);
    if (m_options.includeImages && !element.image().isNull()) {
        xml.writeStartElement(QStringLiteral("image"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("PNG"));
        xml.writeCharacters(QString::fromLatin1(pngBase64(element.image())));
        xml.writeEndElement();
    }

    xml.writeStartElement(QStringLiteral("superclass"));
    for (const QString &superclass : element.superclasses)
        xml.writeTextElement(QStringLiteral("class"), superclass);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("abstractProperties"));
    xml.writeStartElement(QStringLiteral("visual"));
    xml.writeAttribute(QStringLiteral("isTopLevel"), flag(element.isWindowNode()));
    xml.writeEndElement();
    const QRect rect = element.geometry().rect;
    if (!rect.isNull() && rect.isValid()) {
        xml.writeStartElement(QStringLiteral("geometry"));
        xml.writeAttribute(QStringLiteral("isRelative"), flag(element.geometry().isRelative));
        xml.writeTextElement(QStringLiteral("x"), QString::number(rect.x()));
        xml.writeTextElement(QStringLiteral("y"), QString::number(rect.y()));
        xml.writeTextElement(QStringLiteral("height"), QString::number(rect.height()));
        xml.writeTextElement(QStringLiteral("width"), QString::number(rect.width()));
        xml.writeEndElement();
    }
    if (!element.text().isNull())
        xml.writeTextElement(QStringLiteral("text"), element.text());
    xml.writeEndElement();

    if (!element.usage().isEmpty()) {
        xml.writeStartElement(QStringLiteral("coveragedata"));
        for (auto it = element.usage().constBegin(); it != element.usage().constEnd(); ++it) {
            xml.writeStartElement(QStringLiteral("coverage"));
            xml.writeAttribute(QStringLiteral("name"), it.key().name());
            xml.writeCharacters(QString::number(it.value()));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }

    writeProperties(xml, QStringLiteral("properties"), element.properties);
    writeProperties(xml, QStringLiteral("identifyingProperties"), element.identifyingProperties);

    if (!element.children().isEmpty() && !element.isSubgraphTransparent()) {
        xml.writeStartElement(QStringLiteral("children"));
        for (const UIElement *child : element.children())
            writeElement(xml, *child);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace Pravik::UIAbstraction
