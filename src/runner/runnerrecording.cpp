// Recorded events on their way from the AUTs to the script recorder, and the end of the
// recording of a test case.

#include "runner/runner.h"

#include "interpreter/eventrecorder.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/inspector.h"
#include "objectmodel/recordreader.h"

#include <QDebug>
#include <QLoggingCategory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(recordingTrace, "pravik.runner.record", QtWarningMsg)

} // namespace

void Runner::recordEventData(int appid, const QByteArray &data)
{
    RecordReader reader(data);
    EventData event;
    if (!event.readObject(reader)) {
        qCWarning(recordingTrace).noquote() << "a recorded event of application" << appid
                                            << "could not be read:" << reader.errorText();
        return;
    }
    // The object model passes it on to its delegate only while it records.
    if (!m_objectModel.recordEvent(event))
        qCDebug(recordingTrace) << "a recorded event of application" << appid << "came while nothing records";
}

void Runner::recordEvent(const EventData &event)
{
    if (!m_eventRecorder) {
        qCDebug(recordingTrace) << "a recorded event came without a recording";
        return;
    }
    if (!m_eventRecorder->recordEvent(event))
        qCWarning(recordingTrace) << "an invalid recorded event was left out";
}

void Runner::recordingReceived(const AutAddress &address)
{
    if (m_mode && m_mode->recordingReceived(address))
        return;
    // The events came one by one as they happened: the recording of that AUT is complete.
    // A test case that records ends with its last AUT.
    qCDebug(recordingTrace) << "recording of application" << address.appid << "received";
    if (m_runnerMode == TestCaseMode && m_eventRecorder)
        m_connections.call(QStringLiteral("killProcesses"), {address.appid});
}

void Runner::endRecording()
{
    if (!m_eventRecorder)
        return;
    const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
    for (const SharedPtr<ApplicationContext> &context : contexts)
        m_connections.send(context->appid, QStringLiteral("stopRecord"), {});
}

} // namespace Pravik
