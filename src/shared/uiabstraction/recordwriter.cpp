/*
 * Builds coverage record payloads as byte arrays through a QDataStream set to
 * PayloadStreamVersion, each starting with the element's id. elementAdded writes the id, then the
 * full element via writeElement, which recurses through children depth first. The other functions
 * write the id followed by their one or two values through the payload template. RecordReader
 * decodes these payloads in the same field order.
 */
#include "shared/uiabstraction/recordwriter.h"

#include "shared/uiabstraction/uielement.h"

#include <QIODevice>

namespace Pravik::UIAbstraction {

namespace {

// The fold expression streams each extra value after the id, in argument order.
template <typename... Values>
QByteArray payload(const QString &id, const Values &...values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(PayloadStreamVersion);
    stream << id;
    (stream << ... << values);
    return bytes;
}

} // namespace

void RecordWriter::writeElement(QDataStream &stream, const UIElement &element, bool withImages)
{
    // Field order is the format: RecordReader::readElement reads these fields in this order, so
    // both must change together. With withImages false, a null QImage goes out in the image's
    // place.
    stream << element.id() << element.standardType() << element.className << element.simplifiedType
           << element.nameSpace << element.superclasses << element.isTransparentNode()
           << element.isSubgraphTransparent() << element.isWindowNode() << element.text() << element.geometry()
           << (withImages ? element.image() : QImage()) << element.realName << element.symbolicName
           << element.properties << element.identifyingProperties;
    // Usage and child counts go out as qint32, the type the reader expects.
    stream << qint32(element.usage().size());
    for (auto it = element.usage().constBegin(); it != element.usage().constEnd(); ++it)
        stream << it.key() << qint32(it.value());
    stream << qint32(element.children().size());
    for (const UIElement *child : element.children())
        writeElement(stream, *child, withImages);
}

QByteArray RecordWriter::elementAdded(const UIElement &element, bool withImages)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(PayloadStreamVersion);
    // The id appears twice: once as the payload's leading id, and again as the first field of the
    // element itself.
    stream << element.id();
    writeElement(stream, element, withImages);
    return bytes;
}

QByteArray RecordWriter::childAdded(const QString &parentId, const QString &childId)
{
    return payload(parentId, childId);
}

QByteArray RecordWriter::eventRegistered(const QString &id, const UIEvent &event)
{
    return payload(id, event);
}

QByteArray RecordWriter::geometryChanged(const QString &id, const ElementGeometry &geometry)
{
    return payload(id, geometry);
}

QByteArray RecordWriter::imageChanged(const QString &id, const QImage &image)
{
    return payload(id, image);
}

QByteArray RecordWriter::standardTypeChanged(const QString &id, const StandardType &type)
{
    return payload(id, type);
}

QByteArray RecordWriter::textChanged(const QString &id, const QString &text)
{
    return payload(id, text);
}

QByteArray RecordWriter::nodeTransparencyChanged(const QString &id, bool on)
{
    return payload(id, on);
}

QByteArray RecordWriter::subgraphTransparencyChanged(const QString &id, bool on)
{
    return payload(id, on);
}

QByteArray RecordWriter::nodeWindowTypeChanged(const QString &id, bool on)
{
    return payload(id, on);
}

QByteArray RecordWriter::shownChanged(const QString &id, bool shown)
{
    return payload(id, shown);
}

QByteArray RecordWriter::coverageChanged(const QString &id, const UIEvent &event, qint32 usage)
{
    return payload(id, event, usage);
}

} // namespace Pravik::UIAbstraction
