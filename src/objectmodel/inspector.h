#pragma once

#include "objectmodel/object.h"
#include "objectmodel/objectlist.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"

#include <QString>

#include <cstddef>

namespace Pravik {

class EventData;
class EventNotifyDelegate;
class LastErrorStore;
class MemberCalls;
class Object;
class ObjectRegistry;
class RecordingSettings;
class ValueFactory;

// The process-wide entry to the object model: it holds the model that serves object lookups,
// values and member calls (the runner's remote inspector forwards them to the application
// under test, tests install a fake), the delegate that receives recorded events, the
// recording flag and the last-error text that failed lookups and calls leave behind.
// Used from the GUI or main thread only.
class PRAVIK_OBJECTMODEL_EXPORT Inspector
{
public:
    static Inspector *self();

    // Model implements every part of the object model. Not owned; pass null before the
    // model goes away.
    template <typename Model>
    void setModel(Model *model) { setParts(model, model, model, model, model); }
    void setModel(std::nullptr_t) { setParts(nullptr, nullptr, nullptr, nullptr, nullptr); }

    // The parts of the installed model; null without one.
    ObjectRegistry *registry() const { return m_registry; }
    ValueFactory *valueFactory() const { return m_values; }
    MemberCalls *memberCalls() const { return m_calls; }
    RecordingSettings *recordingSettings() const { return m_settings; }

    // Not owned; pass null before the delegate goes away.
    void setEventNotifyDelegate(EventNotifyDelegate *delegate) { m_delegate = delegate; }
    EventNotifyDelegate *eventNotifyDelegate() const { return m_delegate; }
    // Hands the event to the delegate; false when no delegate is registered.
    bool recordEvent(const EventData &event);

    void setRecording(bool recording) { m_recording = recording; }
    bool isRecording() const { return m_recording; }

    // Kept by the model when one is installed (it may live in another process), else here.
    // A success clears it.
    void setLastError(const FunctionCallResult<void> &error);
    void setLastError(ErrorCode code, const QString &text) { setLastError(FunctionCallResult<void>::failure(code, text)); }
    // A failure of no particular kind; an empty text clears the error.
    void setLastError(const QString &text);
    void clearLastError() { setLastError(FunctionCallResult<void>()); }
    // The last failure; a success when there is none. Decisions take its code.
    FunctionCallResult<void> lastFailure() const;
    // The text users read of the last failure; empty when there is none.
    QString lastError() const { return lastFailure().errorText(); }

    // Lookups through the model; without one they fail with a last error.
    SharedPtr<Object> findObject(const QString &realName);
    SharedPtr<Object> findObjectPlainly(const QString &realName);
    ObjectList topLevelObjects();

    // The part of the model, or null after leaving the reason (operation failed for want of
    // a model) as last error.
    ObjectRegistry *registryOrError(const QString &operation);
    ValueFactory *valueFactoryOrError(const QString &operation);
    MemberCalls *memberCallsOrError(const QString &operation);
    RecordingSettings *recordingSettingsOrError(const QString &operation);

private:
    Inspector() = default;
    void setParts(ObjectRegistry *registry, ValueFactory *values, MemberCalls *calls,
                  RecordingSettings *settings, LastErrorStore *errors);
    // Whether a model is installed; leaves the reason as last error when not.
    bool hasModelOrError(const QString &operation);

    ObjectRegistry *m_registry = nullptr;
    ValueFactory *m_values = nullptr;
    MemberCalls *m_calls = nullptr;
    RecordingSettings *m_settings = nullptr;
    LastErrorStore *m_errors = nullptr;
    EventNotifyDelegate *m_delegate = nullptr;
    bool m_recording = false;
    FunctionCallResult<void> m_lastError;
};

} // namespace Pravik
