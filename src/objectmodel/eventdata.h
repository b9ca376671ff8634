#pragma once

#include "objectmodel/objectmodelexport.h"
#include "objectmodel/serializable.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace Pravik {

// One recorded user action or application event, on its way from the application to the
// script recorder.
class PRAVIK_OBJECTMODEL_EXPORT EventData : public Serializable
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

    // Layout: type, application id, object name, event name, timestamp (milliseconds since
    // the epoch, UTC; -1 for none), argument count, then per argument its key, a kind (0
    // text, 1 integer, 2 number, 3 boolean, 4 text list) and the value. Other values travel
    // as their text.
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

private:
    Type m_type = Type::Invalid;
    int m_applicationId = -1;
    QString m_objectName;
    QString m_eventName;
    QVariantMap m_arguments;
    QDateTime m_timestamp;
};

} // namespace Pravik
