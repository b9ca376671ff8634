#pragma once

#include "objectmodel/inspector.h"
#include "runner/runsession.h"

namespace Pravik {

// Registers the session's recording with the object model while a driver runs, with the
// model's recording flag as given, and unregisters it (the flag off) when the driver leaves.
class InspectorDelegateScope
{
public:
    InspectorDelegateScope(RunSession &session, bool recording)
        : m_model(session.objectModel())
    {
        m_model.setEventNotifyDelegate(&session.recording());
        m_model.setRecording(recording);
    }
    ~InspectorDelegateScope()
    {
        m_model.setEventNotifyDelegate(nullptr);
        m_model.setRecording(false);
    }
    InspectorDelegateScope(const InspectorDelegateScope &) = delete;
    InspectorDelegateScope &operator=(const InspectorDelegateScope &) = delete;

private:
    Inspector &m_model;
};

} // namespace Pravik
