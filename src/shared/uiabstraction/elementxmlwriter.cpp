/*
 * Turns UIElement trees into CoverageElement records and hands them to CoverageXml, which writes
 * either a whole report to a file or device, or single entries into a caller's writer. records()
 * walks each root depth first through appendRecords, which applies the Options: folded transparent
 * nodes give way to their children, and images become Base64 PNG text. Each report write replaces
 * m_error with its error text, which errorString() returns.
 */
#include "shared/uiabstraction/elementxmlwriter.h"

#include "shared/coveragexml.h"
#include "shared/uiabstraction/uielement.h"

#include <QBuffer>

namespace Pravik::UIAbstraction {

namespace {

QByteArray pngBase64(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded as PNG into the in-memory buffer, then turned into Base64 text for
    // record.imageBase64.
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// Sorted by key, so that two reports of the same interface compare equal: a hash's own
// order changes from process to process.
QMap<QString, QString> sorted(const QHash<QString, QString> &properties)
{
    QMap<QString, QString> map;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The records element stands for: its own, or with folding its children's in its place.
void appendRecords(const UIElement &element, const ElementXmlWriter::Options &options,
                   std::vector<CoverageElement> *into)
{
    // A folded node adds no record; its children are appended to the same list in its place, and
    // nested folded nodes are passed through the same way by recursion.
    if (options.foldTransparentNodes && element.isTransparentNode()) {
        for (const UIElement *child : element.children())
            appendRecords(*child, options, into);
        return;
    }
    CoverageElement record;
    record.id = element.id();
    record.standardType = element.standardType().name();
    record.className = element.className;
    record.simplifiedType = element.simplifiedType;
    record.nameSpace = element.nameSpace;
    record.realName = element.realName;
    record.symbolicName = element.symbolicName;
    if (options.includeImages && !element.image().isNull())
        record.imageBase64 = pngBase64(element.image());
    record.superclasses = element.superclasses;
    record.isWindowNode = element.isWindowNode();
    // With everShown unset, record.shown keeps its default; when set, true maps to Yes and false
    // to Never.
    if (element.everShown)
        record.shown = *element.everShown ? CoverageElement::Shown::Yes : CoverageElement::Shown::Never;
    record.geometry = element.geometry().rect;
    record.isGeometryRelative = element.geometry().isRelative;
    record.text = element.text();
    // Usage is keyed by UIEvent and stored by the event's name.
    for (auto it = element.usage().constBegin(); it != element.usage().constEnd(); ++it)
        record.usage.insert(it.key().name(), it.value());
    record.properties = sorted(element.properties);
    record.identifyingProperties = sorted(element.identifyingProperties);
    // A subgraph-transparent element keeps its own record but writes none of its descendants.
    if (!element.isSubgraphTransparent()) {
        for (const UIElement *child : element.children())
            appendRecords(*child, options, &record.children);
    }
    into->push_back(std::move(record));
}

std::vector<CoverageElement> records(const QList<const UIElement *> &roots, const ElementXmlWriter::Options &options)
{
    std::vector<CoverageElement> list;
    for (const UIElement *root : roots)
        appendRecords(*root, options, &list);
    return list;
}

} // namespace

bool ElementXmlWriter::writeReport(const QString &fileName, const QList<const UIElement *> &roots)
{
    // Records are built afresh from the roots on every call.
    const FunctionCallResult<void> written = CoverageXml::write(fileName, records(roots, m_options), m_application);
    m_error = written.errorText();
    return written.succeeded();
}

bool ElementXmlWriter::writeReport(QIODevice *device, const QList<const UIElement *> &roots)
{
    const FunctionCallResult<void> written = CoverageXml::write(device, records(roots, m_options), m_application);
    m_error = written.errorText();
    return written.succeeded();
}

void ElementXmlWriter::writeElement(QXmlStreamWriter &xml, const UIElement &element) const
{
    // With folding on, a transparent element writes its children's entries instead of one of its
    // own, so this may write zero, one or several entries.
    for (const CoverageElement &record : records({&element}, m_options))
        CoverageXml::writeElement(xml, record);
}

} // namespace Pravik::UIAbstraction
