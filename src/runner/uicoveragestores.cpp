/*
 * Keeps one element store per application id, fed record by record. receive reads the element id
 * and asks storeFor for the store, which may first fold the application's store into another one
 * that already holds that id. It then builds an element tree through addElement or applies a
 * change through changeElement, and charge checks each growing record against the store's byte
 * cap. Because several ids can map to one store pointer in m_stores, the destructor and the
 * exports first collect distinct stores, so each store is discarded once.
 */
#include "runner/uicoveragestores.h"

#include "shared/uiabstraction/elementstore.h"
#include "shared/uiabstraction/elementxmlwriter.h"
#include "shared/uiabstraction/recordreader.h"
#include "shared/uiabstraction/uielement.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <memory>

namespace Pravik {

using UIAbstraction::ElementGeometry;
using UIAbstraction::ElementStore;
using UIAbstraction::RecordLimits;
using UIAbstraction::RecordReader;
using UIAbstraction::StandardType;
using UIAbstraction::StreamType;
using UIAbstraction::UIElement;
using UIAbstraction::UIEvent;

namespace {

// Warnings and above are on by default; debug and info messages of this category are off unless
// logging rules turn them on.
Q_LOGGING_CATEGORY(coverageLog, "pravik.runner.coverage", QtWarningMsg)

void dropMalformed(StreamType type, const RecordReader &reader)
{
    qCWarning(coverageLog, "Runner::uiCoverageDataReceived: Malformed record of UIAbstraction::StreamType %d, ignored: %s",
              int(type), qPrintable(reader.error()));
}

// Any type without its own case falls to the last text, so a ChildAdded record naming an unknown
// parent logs the child message.
const char *unknownElementWarning(StreamType type)
{
    switch (type) {
    case StreamType::EventRegistered:
        return "Runner::uiCoverageDataReceived: Received EventRegistered for unknown element";
    case StreamType::GeometryChanged:
        return "Runner::uiCoverageDataReceived: Received GeometryChanged for unknown element";
    case StreamType::ImageChanged:
        return "Runner::uiCoverageDataReceived: Received imageChanged for unknown element";
    case StreamType::StandardTypeChanged:
        return "Runner::uiCoverageDataReceived: Received StandardTypeChanged for unknown element";
    case StreamType::TextChanged:
        return "Runner::uiCoverageDataReceived: Received TextChanged for unknown element";
    case StreamType::NodeTransparencyChanged:
        return "Runner::uiCoverageDataReceived: Received NodeTransparencyChanged for unknown element";
    case StreamType::SubgraphTransparencyChanged:
        return "Runner::uiCoverageDataReceived: Received SubgraphTransparencyChanged for unknown element";
    case StreamType::NodeWindowTypeChanged:
        return "Runner::uiCoverageDataReceived: Received NodeWindowTypeChanged for unknown element";
    case StreamType::CoverageChanged:
        return "Runner::uiCoverageDataReceived: Received CoverageChanged for unknown element";
    case StreamType::ShownChanged:
        return "Runner::uiCoverageDataReceived: Received ShownChanged for unknown element";
    default:
        return "Runner::uiCoverageDataReceived: Received child for unknown element, ignored";
    }
}

// Only the image cap is carried over; the other RecordLimits fields keep their defaults, and
// addElement also sets maxElements.
RecordLimits recordLimits(const UiCoverageStores::Caps &caps)
{
    RecordLimits limits;
    limits.maxImagePixels = caps.maxImagePixels;
    return limits;
}

// A ChildAdded record: the child named in it goes below element unless that breaks the tree.
void addChild(UIElement *element, ElementStore *store, StreamType type, RecordReader &reader)
{
    QString childId;
    // The reader is already past the parent's id, so the next string is the child's id.
    if (!reader.read(&childId)) {
        dropMalformed(type, reader);
        return;
    }
    UIElement *child = store->find(childId);
    if (!child) {
        qCWarning(coverageLog, "Runner::uiCoverageDataReceived: Received unknown child element");
    } else if (child->parentElement() == element) {
        qCWarning(coverageLog, "Runner::uiCoverageDataReceived: Child element was already added to parent");
    } else if (child->parentElement()) {
        qCWarning(coverageLog, "Runner::uiCoverageDataReceived: Child element already has a different parent");
    } else if (element->isSelfOrAncestor(child)) {
        // The two would own each other: deleting either would delete both twice.
        qCWarning(coverageLog,
                  "Runner::uiCoverageDataReceived: Child element is the parent or one of its ancestors, ignored");
    } else {
        // Only a known, parentless child that is neither the element nor one of its ancestors gets
        // this far.
        element->appendChild(child);
        emit element->childAdded(element, child);
    }
}

// The roots are deleted explicitly before the store object itself.
void discard(ElementStore *store)
{
    store->deleteRoots();
    delete store;
}

} // namespace

UiCoverageStores::~UiCoverageStores()
{
    // m_stores can map several ids to one store, and deleting it once per id would free it twice,
    // so the values are collected into a set first.
    const QList<ElementStore *> stores = m_stores.values();
    const QSet<ElementStore *> distinct(stores.cbegin(), stores.cend());
    for (ElementStore *store : distinct)
        discard(store);
}

bool UiCoverageStores::charge(ElementStore *store, qint64 bytes, int appId)
{
    // The sum is tested before anything is added, so a refused record leaves the count unchanged.
    // With the default cap of 268435456 bytes, a store at 268435400 refuses a 100-byte record
    // (268435500 is over the cap) but takes a 50-byte one.
    if (store->bytesTaken() + bytes > m_caps.maxBytes) {
        qCWarning(coverageLog,
                  "Runner::uiCoverageDataReceived: The UI coverage store of application %d holds its limit of %lld "
                  "bytes of records, record ignored",
                  appId, static_cast<long long>(m_caps.maxBytes));
        return false;
    }
    store->addBytesTaken(bytes);
    return true;
}

void UiCoverageStores::receive(int appId, StreamType type, const QByteArray &data)
{
    // Every application id that sends anything gets a store, even when its record turns out to be
    // malformed.
    if (!m_stores.contains(appId))
        m_stores.insert(appId, new ElementStore);

    RecordReader reader(data, recordLimits(m_caps));
    QString id;
    if (!reader.read(&id)) {
        dropMalformed(type, reader);
        return;
    }
    // This may merge appId's store into another and delete it, so only the store returned here is
    // used from now on.
    ElementStore *store = storeFor(id, appId);

    // ElementAdded is handled before the range check, and addElement reads data again from its
    // start with its own reader.
    if (type == StreamType::ElementAdded) {
        addElement(store, id, appId, data);
        return;
    }

    const int number = int(type);
    // Only types whose numbers lie from ChildAdded to ShownChanged inclusive are handled below,
    // which relies on the enum's order.
    if (number < int(StreamType::ChildAdded) || number > int(StreamType::ShownChanged)) {
        qCWarning(coverageLog, "Runner::uiCoverageDataReceived: Unsupported UIAbstraction::StreamType %d -- Wrong version?",
                  number);
        return;
    }

    UIElement *element = store->find(id);
    if (!element) {
        qCWarning(coverageLog, "%s", unknownElementWarning(type));
        return;
    }

    // The full record size is what charge counts against the byte cap, not only the size of the
    // changed value.
    changeElement(element, store, appId, type, reader, data.size());
}

void UiCoverageStores::addElement(ElementStore *store, const QString &id, int appId, const QByteArray &data)
{
    // A second ElementAdded for a known id is dropped without charging bytes.
    if (store->contains(id)) {
        qCWarning(coverageLog, "Runner::uiCoverageDataReceived: Received element which is already known, ignored");
        return;
    }
    // With maxElements 200000 and 199990 elements held, room is 10, and it becomes the reader's
    // maxElements for this tree.
    const int room = m_caps.maxElements - store->elementCount();
    if (room <= 0) {
        qCWarning(coverageLog,
                  "Runner::uiCoverageDataReceived: The UI coverage store of application %d holds its limit of %d "
                  "elements, element ignored",
                  appId, m_caps.maxElements);
        return;
    }
    // Bytes are charged before parsing, so they stay counted even when the parse or the id check
    // below drops the record.
    if (!charge(store, data.size(), appId))
        return;
    RecordLimits limits = recordLimits(m_caps);
    limits.maxElements = room;
    RecordReader elementReader(data, limits);
    QString sameId;
    // The result is not checked because receive already read the same id from the same bytes; the
    // read only moves the reader past it.
    elementReader.read(&sameId);
    std::unique_ptr<UIElement> element = elementReader.readElement();
    if (!element) {
        dropMalformed(StreamType::ElementAdded, elementReader);
        return;
    }
    if (element->id() != id) {
        qCWarning(coverageLog, "Runner::uiCoverageDataReceived: The element ID does not match the element");
        return;
    }
    // The count grows by the whole subtree, so nested elements count against maxElements as well
    // as roots.
    store->addToElementCount(element->subtreeSize());
    // Ownership passes to the store here.
    store->append(element.release());
}

void UiCoverageStores::changeElement(UIElement *element, ElementStore *store, int appId, StreamType type,
                                     RecordReader &reader, qint64 recordBytes)
{
    switch (type) {
    case StreamType::ChildAdded:
        addChild(element, store, type, reader);
        return;
    case StreamType::EventRegistered: {
        UIEvent event;
        if (!reader.read(&event)) {
            dropMalformed(type, reader);
            return;
        }
        // An event the element already has is neither charged nor registered again.
        if (!element->hasEvent(event) && charge(store, recordBytes, appId))
            element->registerEvent(event);
        return;
    }
    case StreamType::GeometryChanged: {
        ElementGeometry geometry;
        // Geometry and the three flag cases below replace a value in place and are never charged.
        if (reader.read(&geometry))
            element->setGeometry(geometry);
        else
            dropMalformed(type, reader);
        return;
    }
    case StreamType::ImageChanged: {
        QImage image;
        if (!reader.read(&image))
            dropMalformed(type, reader);
        else if (charge(store, recordBytes, appId))
            element->setImage(image);
        return;
    }
    case StreamType::StandardTypeChanged: {
        StandardType standardType;
        if (!reader.read(&standardType))
            dropMalformed(type, reader);
        else if (charge(store, recordBytes, appId))
            element->setStandardType(standardType);
        return;
    }
    case StreamType::TextChanged: {
        QString text;
        if (!reader.read(&text))
            dropMalformed(type, reader);
        else if (charge(store, recordBytes, appId))
            element->setText(text);
        return;
    }
    case StreamType::NodeTransparencyChanged:
    case StreamType::SubgraphTransparencyChanged:
    case StreamType::NodeWindowTypeChanged: {
        bool on = false;
        if (!reader.read(&on)) {
            dropMalformed(type, reader);
        } else if (type == StreamType::NodeTransparencyChanged) {
            element->setTransparentNode(on);
        } else if (type == StreamType::SubgraphTransparencyChanged) {
            element->setSubgraphTransparent(on);
        } else {
            element->setWindowNode(on);
        }
        return;
    }
    case StreamType::ShownChanged: {
        bool shown = false;
        // Once everShown is true, a later false fails both tests and leaves it true; a true always
        // sets it.
        if (!reader.read(&shown))
            dropMalformed(type, reader);
        // Ever shown: an application attached again describes a hidden element anew, which
        // must not undo what its earlier run saw.
        else if (shown || !element->everShown)
            element->everShown = shown;
        return;
    }
    case StreamType::CoverageChanged: {
        UIEvent event;
        qint32 usage = 0;
        if (!reader.read(&event) || !reader.read(&usage))
            dropMalformed(type, reader);
        else if (element->hasEvent(event) || charge(store, recordBytes, appId))
            element->setUsage(event, usage);
        return;
    }
    // A type inside the accepted range that has no case here is ignored without a warning.
    default:
        return;
    }
}

ElementStore *UiCoverageStores::storeFor(const QString &elementId, int appId)
{
    // own is null only when appId has never sent a record, which is possible when storeFor is
    // called from outside receive.
    ElementStore *own = m_stores.value(appId);
    for (auto it = m_stores.cbegin(); it != m_stores.cend(); ++it) {
        if (it.key() == appId)
            continue;
        ElementStore *other = it.value();
        // The loop ends here when an id earlier in key order already shares appId's store, so a
        // store already shared is never merged again.
        if (other == own)
            return own;
        if (!other->contains(elementId))
            continue;
        // Example: application 1's store A holds "btn", and application 2's store B holds 3
        // elements. A record from 2 about "btn" appends B's elements to A, adds 3 to A's count
        // along with B's bytes, points every id that used B at A, and deletes B.
        if (own) {
            for (UIElement *element : own->elements())
                other->append(element);
            other->addToElementCount(own->elementCount());
            other->addBytesTaken(own->bytesTaken());
            // Every id that used the old store moves along, not only appId: none may keep
            // pointing at the store deleted here.
            for (auto entry = m_stores.begin(); entry != m_stores.end(); ++entry) {
                if (entry.value() == own)
                    entry.value() = other;
            }
            delete own;
        } else {
            // Without a store of its own, appId just adopts the one holding the element.
            m_stores.insert(appId, other);
        }
        return other;
    }
    // No other store holds the element, so appId keeps its own store, possibly null.
    return own;
}

UiCoverageStores::ExportResult UiCoverageStores::exportStore(int appId, const QString &directory)
{
    ExportResult result;
    ElementStore *store = m_stores.value(appId);
    if (!store)
        return result;
    result.appId = appId;
    // An empty directory means the current working directory.
    result.filePath = QFileInfo(QDir(directory.isEmpty() ? QDir::currentPath() : directory),
                                QStringLiteral("coverage_%1.xml").arg(appId))
                          .absoluteFilePath();
    UIAbstraction::ElementXmlWriter writer;
    // The report takes the application name of the lowest id, in QMap key order, that maps to this
    // store and has a name; with none, no name is set.
    for (auto it = m_stores.cbegin(); it != m_stores.cend(); ++it) {
        if (it.value() == store && m_applicationNames.contains(it.key())) {
            writer.setApplication(m_applicationNames.value(it.key()));
            break;
        }
    }
    // On failure the store and all its id mappings stay, so a later export can retry them.
    if (!writer.writeReport(result.filePath, store->roots())) {
        result.error = writer.errorString();
        return result;
    }
    // Every id mapped to the store is erased before it is deleted, so no entry keeps pointing at
    // the freed store.
    for (auto it = m_stores.begin(); it != m_stores.end();) {
        if (it.value() == store)
            it = m_stores.erase(it);
        else
            ++it;
    }
    discard(store);
    return result;
}

QList<UiCoverageStores::ExportResult> UiCoverageStores::exportAll(const QString &directory)
{
    QList<ExportResult> results;
    QSet<ElementStore *> tried;
    // Keys are copied up front because exportStore erases entries while the loop runs.
    const QList<int> ids = m_stores.keys();
    for (int appId : ids) {
        ElementStore *store = m_stores.value(appId);
        // Gone with a store exported under a lower id, or a failed one tried already.
        if (!store || tried.contains(store))
            continue;
        // The store is marked before exporting, so a failed store that is still mapped under a
        // higher id is not written again.
        tried.insert(store);
        results.append(exportStore(appId, directory));
    }
    return results;
}

} // namespace Pravik
