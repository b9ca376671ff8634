/*
 * Decodes one coverage record payload from a QDataStream over its own copy of the bytes. Every
 * typed read checks ok() before and after, so the first error sticks in m_error through fail() and
 * each later read answers false. Counts of lists, hashes, usage entries and children are weighed
 * against the bytes left, each entry costed at its smallest encoding, before entries are read.
 * Images are bounded by their PNG header, and readElement bounds nesting depth and the total
 * elements read.
 */
#include "shared/uiabstraction/recordreader.h"

#include "shared/uiabstraction/streamtype.h"
#include "shared/uiabstraction/uielement.h"

#include <QImageReader>
#include <QIODevice>
#include <QtEndian>

namespace Pravik::UIAbstraction {

namespace {

// The smallest serialised QString (the null marker) and list or hash count.
constexpr int StringSize = 4;
// A usage entry is an event name (a string) followed by a qint32.
constexpr int UsageEntrySize = StringSize + 4;
// Every field of an element, each at its smallest.
constexpr int ElementMinimumSize = 5 * StringSize + 4 + 3 + StringSize + 16 + 1 + 4 + 2 * StringSize + 4 + 4 + 4 + 4;

} // namespace

RecordReader::RecordReader(const QByteArray &payload, const RecordLimits &limits)
    : m_payload(payload)
    , m_stream(&m_payload, QIODevice::ReadOnly)
    , m_limits(limits)
{
    // The writer sets the same version; both sides must agree for the bytes to decode the same
    // way.
    m_stream.setVersion(PayloadStreamVersion);
}

bool RecordReader::ok()
{
    if (!m_error.isEmpty())
        return false;
    // Any stream status other than Ok, such as reading past the end or corrupt data, becomes the
    // sticky error.
    if (m_stream.status() != QDataStream::Ok)
        return fail(QStringLiteral("the record ends early or is malformed"));
    return true;
}

bool RecordReader::fail(const QString &reason)
{
    // Only the first reason is kept, so a failure that follows from it does not hide the cause.
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

bool RecordReader::atEnd() const
{
    return m_stream.atEnd();
}

bool RecordReader::read(QString *value)
{
    if (!ok())
        return false;
    m_stream >> *value;
    return ok();
}

bool RecordReader::read(bool *value)
{
    if (!ok())
        return false;
    m_stream >> *value;
    return ok();
}

bool RecordReader::read(qint32 *value)
{
    if (!ok())
        return false;
    m_stream >> *value;
    return ok();
}

bool RecordReader::read(UIEvent *value)
{
    QString name;
    if (!read(&name))
        return false;
    *value = UIEvent(name);
    return true;
}

bool RecordReader::read(StandardType *value)
{
    QString name;
    if (!read(&name))
        return false;
    *value = StandardType(name);
    return true;
}

bool RecordReader::read(ElementGeometry *value)
{
    if (!ok())
        return false;
    m_stream >> value->rect >> value->isRelative;
    return ok();
}

bool RecordReader::readCount(quint32 *count, int minimumEntrySize)
{
    if (!ok())
        return false;
    m_stream >> *count;
    if (!ok())
        return false;
    // For example, 1000 strings need at least 4000 bytes; with only 100 left, the count is refused
    // before any entry is read.
    const qint64 left = m_stream.device()->bytesAvailable();
    // A quint32 count times a small entry size fits in qint64, so the product cannot wrap.
    if (qint64(*count) * minimumEntrySize > left)
        return fail(QStringLiteral("a count of %1 entries is more than the record holds").arg(*count));
    return true;
}

// Qt's own list and hash readers reserve the announced count before reading a single entry,
// which a hostile count turns into an allocation of gigabytes.
bool RecordReader::read(QStringList *value)
{
    value->clear();
    quint32 count = 0;
    if (!readCount(&count, StringSize))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString entry;
        if (!read(&entry))
            return false;
        value->append(entry);
    }
    return true;
}

bool RecordReader::read(QHash<QString, QString> *value)
{
    value->clear();
    quint32 count = 0;
    if (!readCount(&count, 2 * StringSize))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QString entry;
        if (!read(&key) || !read(&entry))
            return false;
        // A duplicate key keeps the later value.
        value->insert(key, entry);
    }
    return true;
}

bool RecordReader::read(QImage *value)
{
    *value = QImage();
    qint32 present = 0;
    if (!read(&present))
        return false;
    // A zero flag means no image follows, and value stays a null image.
    if (present == 0)
        return true;
    // The PNG follows without a length; its header says how large the decoded image would be,
    // and that is checked before the decoder allocates it.
    QIODevice *device = m_stream.device();
    // peek leaves the bytes in place, so the decoder still gets the whole PNG.
    const QByteArray head = device->peek(24);
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (head.size() < 24 || !head.startsWith(signature) || head.mid(12, 4) != "IHDR")
        return fail(QStringLiteral("the image is not a PNG"));
    // The width and height are the big-endian words at offsets 16 and 20, widened to 64 bits
    // before multiplying. For example, 5000x5000 is 25000000 pixels, over the default 16777216,
    // and is refused.
    const quint32 width = qFromBigEndian<quint32>(head.constData() + 16);
    const quint32 height = qFromBigEndian<quint32>(head.constData() + 20);
    if (width == 0 || height == 0 || quint64(width) * height > quint64(m_limits.maxImagePixels))
        return fail(QStringLiteral("an image of %1x%2 pixels is over the limit of %3 pixels")
                        .arg(width)
                        .arg(height)
                        .arg(m_limits.maxImagePixels));
    QImageReader reader(device, "png");
    *value = reader.read();
    if (value->isNull())
        return fail(QStringLiteral("the image cannot be decoded: %1").arg(reader.errorString()));
    return true;
}

std::unique_ptr<UIElement> RecordReader::readElement()
{
    return readElement(0);
}

std::unique_ptr<UIElement> RecordReader::readElement(int depth)
{
    // Depth is 0 for the top element, so with maxDepth 256 the deepest accepted element is at
    // depth 255.
    if (depth >= m_limits.maxDepth) {
        fail(QStringLiteral("elements are nested deeper than %1").arg(m_limits.maxDepth));
        return nullptr;
    }
    // m_elementsRead is never reset, so the cap covers every element read through this reader,
    // across calls.
    if (m_elementsRead >= m_limits.maxElements) {
        fail(QStringLiteral("the record holds more than %1 elements").arg(m_limits.maxElements));
        return nullptr;
    }
    QString id;
    if (!read(&id))
        return nullptr;
    ++m_elementsRead;
    auto element = std::make_unique<UIElement>(id);
    StandardType standardType;
    bool transparent = false;
    bool subgraphTransparent = false;
    bool windowNode = false;
    QString text;
    ElementGeometry geometry;
    QImage image;
    // The field order must match RecordWriter::writeElement exactly; a swap would misread every
    // field after it.
    if (!read(&standardType) || !read(&element->className) || !read(&element->simplifiedType)
        || !read(&element->nameSpace) || !read(&element->superclasses) || !read(&transparent)
        || !read(&subgraphTransparent) || !read(&windowNode) || !read(&text) || !read(&geometry) || !read(&image)
        || !read(&element->realName) || !read(&element->symbolicName) || !read(&element->properties)
        || !read(&element->identifyingProperties))
        return nullptr;
    // The setters run only once every field has been read; on any earlier failure the unique_ptr
    // discards the partial element.
    element->setStandardType(standardType);
    element->setTransparentNode(transparent);
    element->setSubgraphTransparent(subgraphTransparent);
    element->setWindowNode(windowNode);
    element->setText(text);
    element->setGeometry(geometry);
    element->setImage(image);

    qint32 usageCount = 0;
    if (!read(&usageCount))
        return nullptr;
    // Unlike the unsigned list counts, this count is signed, so negative values are refused here.
    if (usageCount < 0 || !m_stream.device()
        || qint64(usageCount) * UsageEntrySize > m_stream.device()->bytesAvailable()) {
        fail(QStringLiteral("a usage count of %1 is more than the record holds").arg(usageCount));
        return nullptr;
    }
    for (qint32 i = 0; i < usageCount; ++i) {
        UIEvent event;
        qint32 usage = 0;
        if (!read(&event) || !read(&usage))
            return nullptr;
        element->registerEvent(event);
        element->setUsage(event, usage);
    }

    qint32 childCount = 0;
    if (!read(&childCount))
        return nullptr;
    // Each child is costed at ElementMinimumSize, its smallest possible encoding, so a count the
    // remaining bytes cannot hold is refused before any recursion.
    if (childCount < 0 || qint64(childCount) * ElementMinimumSize > m_stream.device()->bytesAvailable()) {
        fail(QStringLiteral("a child count of %1 is more than the record holds").arg(childCount));
        return nullptr;
    }
    for (qint32 i = 0; i < childCount; ++i) {
        std::unique_ptr<UIElement> child = readElement(depth + 1);
        if (!child)
            return nullptr;
        // release() hands the child over to the parent element.
        element->appendChild(child.release());
    }
    return element;
}

} // namespace Pravik::UIAbstraction
