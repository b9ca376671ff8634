/*
 * Decodes big-endian values from a byte buffer, checking before each read that enough bytes remain
 * and advancing an offset past what it took. Failures go through fail, which keeps only the first
 * error text together with the byte position. need refuses every read once an error is set, so
 * callers can chain reads and check the result once.
 */
#include "objectmodel/recordreader.h"

#include <QtEndian>

#include <cstring>

namespace Pravik {

RecordReader::RecordReader(const QByteArray &data, Pass pass, const TypeResolver *resolver)
    : m_data(data)
    , m_pass(pass)
    , m_resolver(resolver)
{
}

bool RecordReader::fail(const QString &message)
{
    // Later messages usually follow from the first failure, so they are dropped; the text names
    // where reading stopped, e.g. "(at byte 12 of 40)".
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 (at byte %2 of %3)").arg(message).arg(m_offset).arg(m_data.size());
    return false;
}

bool RecordReader::need(int bytes, const char *what)
{
    if (failed())
        return false;
    if (bytes < 0 || remaining() < bytes)
        return fail(QStringLiteral("Truncated record: %1 is missing").arg(QLatin1String(what)));
    return true;
}

quint32 RecordReader::takeUInt32()
{
    // Unguarded: callers must have passed need(4) first.
    const quint32 value = qFromBigEndian<quint32>(m_data.constData() + m_offset);
    m_offset += 4;
    return value;
}

bool RecordReader::readInt(qint32 &value, const char *what)
{
    if (!need(4, what))
        return false;
    value = static_cast<qint32>(takeUInt32());
    return true;
}

bool RecordReader::readUInt(quint32 &value, const char *what)
{
    if (!need(4, what))
        return false;
    value = takeUInt32();
    return true;
}

bool RecordReader::readInt64(qint64 &value, const char *what)
{
    if (!need(8, what))
        return false;
    value = qFromBigEndian<qint64>(m_data.constData() + m_offset);
    m_offset += 8;
    return true;
}

bool RecordReader::readBool(bool &value, const char *what)
{
    if (!need(1, what))
        return false;
    value = m_data.at(m_offset) != 0;
    ++m_offset;
    return true;
}

bool RecordReader::readDouble(double &value, const char *what)
{
    if (!need(8, what))
        return false;
    const quint64 bits = qFromBigEndian<quint64>(m_data.constData() + m_offset);
    // Copying the bits keeps the IEEE 754 pattern without an aliasing cast.
    std::memcpy(&value, &bits, sizeof value);
    m_offset += 8;
    return true;
}

bool RecordReader::readString(QString &value, const char *what)
{
    quint32 bytes = 0;
    if (!readUInt(bytes, what))
        return false;
    // An all-ones length marks a null string, as QDataStream writes it; the result is a null
    // QString, unlike the empty one made below for a zero length.
    if (bytes == 0xffffffffu) {
        value = QString();
        return true;
    }
    // Characters are two-byte UTF-16 code units, so an odd length is never valid; e.g. 6 bytes
    // give 3 characters.
    if (bytes % 2 != 0)
        return fail(QStringLiteral("Corrupt record: %1 has an odd byte length %2").arg(QLatin1String(what)).arg(bytes));
    // Checked before resize, so a length claimed beyond the input never allocates.
    if (bytes > static_cast<quint32>(remaining()))
        return fail(QStringLiteral("Truncated record: %1 claims %2 bytes").arg(QLatin1String(what)).arg(bytes));
    const int length = static_cast<int>(bytes / 2);
    value.resize(length);
    QChar *out = value.data();
    const char *in = m_data.constData() + m_offset;
    for (int i = 0; i < length; ++i)
        out[i] = QChar(qFromBigEndian<quint16>(in + 2 * i));
    m_offset += static_cast<int>(bytes);
    if (length == 0)
        value = QLatin1String(""); // empty, not null, as QDataStream reads it
    return true;
}

bool RecordReader::readBytes(QByteArray &value, const char *what)
{
    quint32 bytes = 0;
    if (!readUInt(bytes, what))
        return false;
    if (bytes == 0xffffffffu) {
        value = QByteArray();
        return true;
    }
    if (bytes > static_cast<quint32>(remaining()))
        return fail(QStringLiteral("Truncated record: %1 claims %2 bytes").arg(QLatin1String(what)).arg(bytes));
    value = m_data.mid(m_offset, static_cast<int>(bytes));
    m_offset += static_cast<int>(bytes);
    return true;
}

bool RecordReader::readCount(qint32 &count, int minimumEntrySize, const char *what)
{
    if (!readInt(count, what))
        return false;
    if (count < 0)
        return fail(QStringLiteral("Corrupt record: %1 is negative (%2)").arg(QLatin1String(what)).arg(count));
    // Dividing the remaining bytes avoids overflow from multiplying; e.g. 100 bytes left with
    // entries of at least 8 bytes allow a count of at most 12. A minimum of zero or less skips
    // this check.
    if (minimumEntrySize > 0 && count > remaining() / minimumEntrySize)
        return fail(QStringLiteral("Corrupt record: %1 of %2 does not fit in the %3 bytes left")
                        .arg(QLatin1String(what))
                        .arg(count)
                        .arg(remaining()));
    return true;
}

} // namespace Pravik
