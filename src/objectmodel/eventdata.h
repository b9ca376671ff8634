#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace Pravik {

// One recorded user action or application event, on its way from the application to the
// script recorder.
class EventData
{
public:
    enum class Type { Invalid, ApplicationStarted, UserEvent };

    EventData() = default;
    EventData(Type type, int applicationId, const QString &objectName, const QString &eventName,
              const QVariantMap &arguments = QVariantMap());

    // The first event of a recording that starts the application.
    static EventData applicationStarted(int applicationId);

    Type type() const { return m_type; }
    bool isValid() const { return m_type != Type::Invalid; }
    int applicationId() const { return m_applicationId; }
    const QString &objectName() const { return m_objectName; }
    const QString &eventName() const { return m_eventName; }
    const QVariantMap &arguments() const { return m_arguments; }
    const QDateTime &timestamp() const { return m_timestamp; }

    bool operator==(const EventData &other) const;
    bool operator!=(const EventData &other) const { return !(*this == other); }

private:
    Type m_type = Type::Invalid;
    int m_applicationId = -1;
    QString m_objectName;
    QString m_eventName;
    QVariantMap m_arguments;
    QDateTime m_timestamp;
};

} // namespace Pravik
