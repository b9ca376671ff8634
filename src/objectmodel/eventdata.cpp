#include "objectmodel/eventdata.h"

namespace Pravik {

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

} // namespace Pravik
