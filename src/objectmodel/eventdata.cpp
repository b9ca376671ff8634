/*
 * Records one action seen in an application: its kind, the application, the object and event
 * names, named arguments and a UTC timestamp. Arguments are written with a kind tag so the reader
 * can rebuild the value. Every integer type becomes qint64, every floating type becomes double,
 * and anything else unknown becomes text. readObject checks the whole record before it changes the
 * object.
 */
#include "objectmodel/eventdata.h"

#include "objectmodel/recordreader.h"

#include <QDataStream>

namespace Pravik {

// The timestamp is the UTC moment of construction; readObject replaces it with the recorded one.
EventData::EventData(Type type, int applicationId, const QString &objectName, const QString &eventName,
                     const QVariantMap &arguments)
    : m_type(type)
    , m_applicationId(applicationId)
    , m_objectName(objectName)
    , m_eventName(eventName)
    , m_arguments(arguments)
    , m_timestamp(QDateTime::currentDateTimeUtc())
{
}

// Start-up events name no object, so the object name is empty.
EventData EventData::applicationStarted(int applicationId)
{
    return EventData(Type::ApplicationStarted, applicationId, QString(), QStringLiteral("applicationStarted"));
}

// The timestamp says when, not what: two records of the same action are equal.
bool EventData::operator==(const EventData &other) const
{
    return m_type == other.m_type && m_applicationId == other.m_applicationId && m_objectName == other.m_objectName
        && m_eventName == other.m_eventName && m_arguments == other.m_arguments;
}

namespace {

// These numbers are written into records, so changing them would misread records already written.
enum ArgumentKind : qint32 { Text = 0, Integer = 1, Number = 2, Boolean = 3, TextList = 4 };

// Every integer type maps to Integer and is read back as qint64; for example a UInt 7 returns as a
// qint64 7. A Float returns as a double. Any other type is stored through QVariant::toString,
// which gives an empty string for values with no text form.
ArgumentKind kindOf(const QVariant &value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Number;
    case QMetaType::Bool:
        return Boolean;
    case QMetaType::QStringList:
        return TextList;
    default:
        return Text;
    }
}

} // namespace

void EventData::writeObject(QDataStream &stream) const
{
    // An invalid timestamp is written as -1. The reader turns any negative value into an invalid
    // QDateTime, including a real time before 1970. A QVariantMap iterates in key order, so
    // arguments are written sorted by key.
    stream << qint32(m_type) << qint32(m_applicationId) << m_objectName << m_eventName
           << qint64(m_timestamp.isValid() ? m_timestamp.toMSecsSinceEpoch() : -1) << qint32(m_arguments.size());
    for (auto it = m_arguments.cbegin(); it != m_arguments.cend(); ++it) {
        const ArgumentKind kind = kindOf(it.value());
        stream << it.key() << qint32(kind);
        switch (kind) {
        case Integer: stream << it.value().toLongLong(); break;
        case Number: stream << it.value().toDouble(); break;
        case Boolean: stream << it.value().toBool(); break;
        case TextList: {
            const QStringList list = it.value().toStringList();
            stream << qint32(list.size());
            for (const QString &item : list)
                stream << item;
            break;
        }
        case Text: stream << it.value().toString(); break;
        }
    }
}

bool EventData::readObject(RecordReader &reader)
{
    qint32 type = 0;
    qint32 applicationId = -1;
    QString objectName;
    QString eventName;
    qint64 timestamp = -1;
    qint32 count = 0;
    if (!reader.readInt(type, "event type"))
        return false;
    // The range check assumes the Type values run in order from Invalid to UserEvent; any value in
    // between is accepted.
    if (type < qint32(Type::Invalid) || type > qint32(Type::UserEvent))
        return reader.fail(QStringLiteral("Corrupt event record: unknown event type %1").arg(type));
    // An argument takes at least its key (4 bytes), its kind (4) and a value (1).
    if (!reader.readInt(applicationId, "application id") || !reader.readString(objectName, "object name")
        || !reader.readString(eventName, "event name") || !reader.readInt64(timestamp, "timestamp")
        || !reader.readCount(count, 9, "argument count"))
        return false;
    QVariantMap arguments;
    // insert overwrites an existing key, so when a record repeats a key the last value wins.
    for (qint32 i = 0; i < count; ++i) {
        QString key;
        qint32 kind = 0;
        if (!reader.readString(key, "argument key") || !reader.readInt(kind, "argument kind"))
            return false;
        QVariant value;
        switch (kind) {
        case Integer: {
            qint64 number = 0;
            if (!reader.readInt64(number, "integer argument"))
                return false;
            value = number;
            break;
        }
        case Number: {
            double number = 0;
            if (!reader.readDouble(number, "number argument"))
                return false;
            value = number;
            break;
        }
        case Boolean: {
            bool flag = false;
            if (!reader.readBool(flag, "boolean argument"))
                return false;
            value = flag;
            break;
        }
        case TextList: {
            qint32 items = 0;
            // Each list item is a string of at least 4 bytes.
            if (!reader.readCount(items, 4, "text list length"))
                return false;
            QStringList list;
            for (qint32 item = 0; item < items; ++item) {
                QString text;
                if (!reader.readString(text, "text list item"))
                    return false;
                list << text;
            }
            value = list;
            break;
        }
        case Text: {
            QString text;
            if (!reader.readString(text, "text argument"))
                return false;
            value = text;
            break;
        }
        default:
            // An unknown kind fails the whole record, because the size of its value cannot be
            // known.
            return reader.fail(QStringLiteral("Corrupt event record: argument %1 has an unknown kind %2").arg(key).arg(kind));
        }
        arguments.insert(key, value);
    }
    // Fields are assigned only now, so a failed read leaves the previous event untouched.
    m_type = static_cast<Type>(type);
    m_applicationId = applicationId;
    m_objectName = objectName;
    m_eventName = eventName;
    m_arguments = arguments;
    // The time is rebuilt in UTC, matching the UTC time taken at construction.
    m_timestamp = timestamp < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(timestamp, Qt::UTC);
    return true;
}

} // namespace Pravik
