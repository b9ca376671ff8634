#pragma once

#include "objectmodel/object.h"
#include "objectmodel/objectlist.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/sharedptr.h"

#include <QString>

namespace Pravik {

class EventData;
class EventNotifyDelegate;
class InspectorInterface;
class Object;

// The process-wide entry to the object model: it holds the inspector implementation that
// serves object lookups and member calls, the delegate that receives recorded events, the
// recording flag and the last-error text that failed lookups and calls leave behind.
// Used from the GUI or main thread only.
class PRAVIK_OBJECTMODEL_EXPORT Inspector
{
public:
    static Inspector *self();

    // Not owned; pass null before the implementation goes away.
    void setInspectorInterfaceImpl(InspectorInterface *impl);
    InspectorInterface *inspectorInterfaceImpl() const { return m_impl; }

    // Not owned; pass null before the delegate goes away.
    void setEventNotifyDelegate(EventNotifyDelegate *delegate) { m_delegate = delegate; }
    EventNotifyDelegate *eventNotifyDelegate() const { return m_delegate; }
    // Hands the event to the delegate; false when no delegate is registered.
    bool recordEvent(const EventData &event);

    void setRecording(bool recording) { m_recording = recording; }
    bool isRecording() const { return m_recording; }

    // Kept by the implementation when one is installed (it may live in another process),
    // else here.
    void setLastError(const QString &message);
    QString lastError() const;
    void clearLastError() { setLastError(QString()); }

    // Lookups through the implementation; without one they fail with a last error.
    SharedPtr<Object> findObject(const QString &realName);
    ObjectList topLevelObjects();

    // The implementation, or null after leaving the reason as last error.
    InspectorInterface *implOrError(const QString &operation);

private:
    Inspector() = default;

    InspectorInterface *m_impl = nullptr;
    EventNotifyDelegate *m_delegate = nullptr;
    bool m_recording = false;
    QString m_lastError;
};

} // namespace Pravik
