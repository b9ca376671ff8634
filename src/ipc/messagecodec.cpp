/*
 * Encodes messages, replies, errors and handshake frames as QDataStream payloads behind the frame
 * header, and decodes them from complete frames without relying on the peer's counts or types.
 * Encoders stream the payload into one buffer after the reserved header space and write the header
 * last. Decoders read through SafeReader, which refuses counts larger than the bytes left, limits
 * nesting, allows only listed plain types and records the first error. finish then demands that
 * the payload was consumed exactly. encodedName and hasMessageName let a caller match a frame's
 * name without decoding it.
 */
#include "ipc/messagecodec.h"

#include <QBuffer>
#include <QDataStream>
#include <QVariant>

namespace Pravik::MessageCodec {

namespace {

// Both ends must use the same stream version, since QDataStream's encoding of some types differs
// between versions.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_5_15;

// Builds a frame in one buffer: header space first, payload streamed after it, then the
// header and length written over the space.
template<typename WritePayload>
QByteArray buildFrame(const FrameHeader &header, WritePayload write)
{
    QByteArray frame;
    // Room for a typical small message, so that streaming a short payload does not make the array
    // grow again.
    frame.reserve(128);
    frame.resize(Frame::PayloadOffset);
    {
        QBuffer buffer(&frame);
        buffer.open(QIODevice::WriteOnly);
        buffer.seek(Frame::PayloadOffset);
        QDataStream stream(&buffer);
        stream.setVersion(StreamVersion);
        write(stream);
    }
    // writeHeader takes the length from the frame's final size, so it runs only after the payload
    // has been streamed.
    Frame::writeHeader(frame, header);
    return frame;
}

// Reads values from a payload, checking each count against the bytes left.
class SafeReader
{
public:
    // The frame is held in a member so that the buffer reads data that lives as long as the
    // reader.
    explicit SafeReader(const QByteArray &frame)
        : m_frame(frame)
    {
        m_buffer.setData(m_frame);
        m_buffer.open(QIODevice::ReadOnly);
        m_buffer.seek(Frame::PayloadOffset);
        m_stream.setDevice(&m_buffer);
        m_stream.setVersion(StreamVersion);
    }

    QDataStream &stream() { return m_stream; }
    qint64 left() const { return m_buffer.size() - m_buffer.pos(); }
    // A recorded error and a stream status other than Ok both count as failure, and fail keeps
    // only the first error text.
    bool ok() const { return m_error.isEmpty() && m_stream.status() == QDataStream::Ok; }
    bool atEnd() const { return m_buffer.atEnd(); }
    QString error() const
    {
        if (!m_error.isEmpty())
            return m_error;
        if (m_stream.status() != QDataStream::Ok)
            return QStringLiteral("truncated or corrupt payload");
        return QString();
    }
    void fail(const QString &text)
    {
        if (m_error.isEmpty())
            m_error = text;
    }

    bool readCount(quint32 *count, int minimumItemSize)
    {
        m_stream >> *count;
        if (!ok())
            return false;
        // Each item needs at least minimumItemSize bytes, so a count is refused before anything is
        // reserved: 1000000 variants of 5 bytes fail against 100 bytes left. The product is
        // computed in 64 bits, so a count near 2^32 cannot overflow.
        if (qint64(*count) * minimumItemSize > left()) {
            fail(QStringLiteral("count %1 exceeds the payload").arg(*count));
            return false;
        }
        return true;
    }

    bool readString(QString *text)
    {
        m_stream >> *text;
        return ok();
    }

    bool readVariant(QVariant *value, int depth)
    {
        if (depth > MaxNesting) {
            fail(QStringLiteral("values nested too deeply"));
            return false;
        }
        // The start is remembered so that a plain type can be reread from its type field by Qt's
        // own QVariant reader.
        const qint64 start = m_buffer.pos();
        quint32 type = 0;
        qint8 isNull = 0;
        // Every variant begins with a 32-bit type and an 8-bit null flag, which is why a list item
        // counts as at least 5 bytes.
        m_stream >> type >> isNull;
        if (!ok())
            return false;
        switch (type) {
        case QMetaType::QVariantList: {
            quint32 count = 0;
            if (!readCount(&count, 5))
                return false;
            QVariantList list;
            list.reserve(int(count));
            for (quint32 i = 0; i < count; ++i) {
                QVariant item;
                if (!readVariant(&item, depth + 1))
                    return false;
                list.append(item);
            }
            *value = list;
            return true;
        }
        case QMetaType::QStringList: {
            quint32 count = 0;
            if (!readCount(&count, 4))
                return false;
            QStringList list;
            list.reserve(int(count));
            for (quint32 i = 0; i < count; ++i) {
                QString item;
                if (!readString(&item))
                    return false;
                list.append(item);
            }
            *value = list;
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            quint32 count = 0;
            // A map entry is at least a 4-byte key length plus a 5-byte variant, hence 9.
            if (!readCount(&count, 9))
                return false;
            QVariantMap map;
            // One loop serves both container types: each key goes into the container matching the
            // type, and a repeated key keeps the last value.
            QVariantHash hash;
            for (quint32 i = 0; i < count; ++i) {
                QString key;
                QVariant item;
                if (!readString(&key) || !readVariant(&item, depth + 1))
                    return false;
                if (type == QMetaType::QVariantMap)
                    map.insert(key, item);
                else
                    hash.insert(key, item);
            }
            *value = type == QMetaType::QVariantMap ? QVariant(map) : QVariant(hash);
            return true;
        }
        default:
            break;
        }
        // Every other type, user types included, is refused rather than handed to Qt's reader.
        if (!isPlainType(type)) {
            fail(QStringLiteral("value type %1 is not allowed on the wire").arg(type));
            return false;
        }
        // Plain types have no counts that could make Qt's own reader allocate too much.
        m_buffer.seek(start);
        m_stream >> *value;
        return ok();
    }

private:
    static bool isPlainType(quint32 type)
    {
        switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::QChar:
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
        case QMetaType::QUrl:
        case QMetaType::QUuid:
        case QMetaType::QRect:
        case QMetaType::QRectF:
        case QMetaType::QSize:
        case QMetaType::QSizeF:
        case QMetaType::QPoint:
        case QMetaType::QPointF:
        case QMetaType::QLine:
        case QMetaType::QLineF:
            return true;
        default:
            return false;
        }
    }

    QByteArray m_frame;
    QBuffer m_buffer;
    QDataStream m_stream;
    QString m_error;
};

// Only the presence of the header bytes is checked; the header fields are not read here.
bool checkPayload(const QByteArray &frame, QString *error)
{
    if (frame.size() < Frame::PayloadOffset) {
        *error = QStringLiteral("frame shorter than its header");
        return false;
    }
    return true;
}

bool finish(SafeReader &reader, QString *error)
{
    // Leftover bytes count as an error only when reading itself succeeded, so an earlier error
    // keeps its text.
    if (reader.ok() && !reader.atEnd())
        reader.fail(QStringLiteral("trailing bytes after the payload"));
    if (!reader.ok()) {
        *error = reader.error();
        return false;
    }
    return true;
}

bool readList(SafeReader &reader, QVariantList *values)
{
    quint32 count = 0;
    if (!reader.readCount(&count, 5))
        return false;
    values->clear();
    values->reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        QVariant value;
        // Top-level values start at depth 1, so the nesting limit counts the argument list itself
        // as one level.
        if (!reader.readVariant(&value, 1))
            return false;
        values->append(value);
    }
    return true;
}

} // namespace

QByteArray encodeMessage(const FrameHeader &header, const QString &name, const QVariantList &args)
{
    return buildFrame(header, [&](QDataStream &s) { s << name << args; });
}

QByteArray encodeReply(const FrameHeader &header, const QVariantList &values)
{
    return buildFrame(header, [&](QDataStream &s) { s << values; });
}

QByteArray encodeError(const FrameHeader &header, const QString &errorText)
{
    return buildFrame(header, [&](QDataStream &s) { s << errorText; });
}

QByteArray encodeHello(const HelloData &hello)
{
    FrameHeader header;
    header.type = FrameType::Hello;
    return buildFrame(header, [&](QDataStream &s) {
        s << hello.version << hello.kind << hello.applicationId << hello.name << hello.proof;
    });
}

QByteArray encodeWelcome(const WelcomeData &welcome)
{
    FrameHeader header;
    header.type = FrameType::Welcome;
    return buildFrame(header, [&](QDataStream &s) {
        s << welcome.version << welcome.connectionId << welcome.applicationId;
    });
}

QByteArray encodeChallenge(const ChallengeData &challenge)
{
    FrameHeader header;
    header.type = FrameType::Challenge;
    return buildFrame(header, [&](QDataStream &s) { s << challenge.version << challenge.nonce; });
}

bool decodeMessage(const QByteArray &frame, QString *name, QVariantList *args, QString *error)
{
    if (!checkPayload(frame, error))
        return false;
    SafeReader reader(frame);
    // The argument list is read only when the name was read; a failure in either is reported by
    // finish.
    if (reader.readString(name))
        readList(reader, args);
    return finish(reader, error);
}

bool decodeReply(const QByteArray &frame, QVariantList *values, QString *error)
{
    if (!checkPayload(frame, error))
        return false;
    SafeReader reader(frame);
    readList(reader, values);
    return finish(reader, error);
}

bool decodeError(const QByteArray &frame, QString *errorText, QString *error)
{
    if (!checkPayload(frame, error))
        return false;
    SafeReader reader(frame);
    reader.readString(errorText);
    return finish(reader, error);
}

bool decodeHello(const QByteArray &frame, HelloData *hello, QString *error)
{
    if (!checkPayload(frame, error))
        return false;
    SafeReader reader(frame);
    // On another version only hello->version is set, and true comes back without the rest being
    // checked. The caller must therefore compare the version before using the other fields.
    reader.stream() >> hello->version;
    // A newer client may say more; everything after the version is read only when the
    // version is ours.
    if (reader.ok() && hello->version != Frame::ProtocolVersion)
        return true;
    reader.stream() >> hello->kind >> hello->applicationId;
    reader.readString(&hello->name);
    reader.stream() >> hello->proof;
    return finish(reader, error);
}

bool decodeWelcome(const QByteArray &frame, WelcomeData *welcome, QString *error)
{
    if (!checkPayload(frame, error))
        return false;
    SafeReader reader(frame);
    reader.stream() >> welcome->version >> welcome->connectionId >> welcome->applicationId;
    return finish(reader, error);
}

bool decodeChallenge(const QByteArray &frame, ChallengeData *challenge, QString *error)
{
    if (!checkPayload(frame, error))
        return false;
    SafeReader reader(frame);
    reader.stream() >> challenge->version;
    // As in decodeHello, a different version returns true with only the version read.
    if (reader.ok() && challenge->version != Frame::ProtocolVersion)
        return true;
    reader.stream() >> challenge->nonce;
    return finish(reader, error);
}

QByteArray encodedName(const QString &name)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    // These are the bytes that encodeMessage writes first in the payload, since the name is
    // streamed before the arguments.
    stream << name;
    return bytes;
}

bool hasMessageName(const QByteArray &frame, const QByteArray &encodedNameBytes)
{
    if (frame.size() < Frame::PayloadOffset + encodedNameBytes.size())
        return false;
    // Compares the raw payload prefix without decoding. The QString's length field is part of
    // those bytes, so a name that merely starts with the wanted one does not match.
    return memcmp(frame.constData() + Frame::PayloadOffset, encodedNameBytes.constData(),
                  size_t(encodedNameBytes.size()))
           == 0;
}

} // namespace Pravik::MessageCodec
