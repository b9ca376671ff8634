#pragma once

#include "objectmodel/eventnotifydelegate.h"
#include "runner/runnerexport.h"
#include "runner/runnermode.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace Pravik {

class ApplicationContexts;
class AutConnections;
class EventRecorder;
class Inspector;
class ObjectMaps;
class ResultLog;
struct AutAddress;
struct RunConfiguration;

// The recording of a test case: the events the AUTs record, on their way through the object
// model into the EventRecorder, and the recorded script, written over the test case's once
// the last AUT of the recording is gone. It is the object model's event delegate while a
// driver records.
class PRAVIK_RUNNER_EXPORT RunRecording : public EventNotifyDelegate
{
public:
    // endProcess ends the run for good with an exit code once the script is written. It hears
    // the AUTs' "recordEvent" over connections until it goes. Everything given outlives the
    // service.
    RunRecording(RunnerMode mode, const RunConfiguration &config, ApplicationContexts &contexts,
                 AutConnections &connections, ObjectMaps &objectMaps, ResultLog &results, Inspector &objectModel,
                 std::function<void(int)> endProcess);
    ~RunRecording() override;
    RunRecording(const RunRecording &) = delete;
    RunRecording &operator=(const RunRecording &) = delete;

    // The recorder of the recording in progress; null while nothing is recorded.
    EventRecorder *recorder() const { return m_recorder.get(); }
    // Takes ownership.
    void setRecorder(EventRecorder *recorder);
    // The recorder for the recording language; false when that language has none.
    bool createRecorder();

    // An AUT's "recordEvent": handed to the object model, which passes it on while it records.
    void receiveEvent(int appid, const QByteArray &data);
    // EventNotifyDelegate
    void recordEvent(const EventData &event) override;
    // An AUT submitted its recording: a test case that records ends with its last AUT.
    void received(const AutAddress &address);
    // Asks every AUT for the rest of its recording ("stopRecord"); nothing while nothing records.
    void end();
    // An AUT is gone: once it was the last one, the recorded script is written and the run ends.
    void autGone();

private:
    // Writes the recorded script over the test case's script and its gestures beside it, then
    // runs PRAVIK_RECORD_POST_COMMAND. False, with the path and the reason on standard error,
    // when the script could not be written.
    bool writeScript(const QString &script, const QMap<QString, QString> &gestures);

    RunnerMode m_mode;
    const RunConfiguration &m_config;
    ApplicationContexts &m_contexts;
    AutConnections &m_connections;
    ObjectMaps &m_objectMaps;
    ResultLog &m_results;
    Inspector &m_objectModel;
    std::function<void(int)> m_endProcess;
    std::unique_ptr<EventRecorder> m_recorder;
};

} // namespace Pravik
