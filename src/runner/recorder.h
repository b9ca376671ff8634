#pragma once

#include "runner/autaddress.h"
#include "runner/runmode.h"
#include "runner/runsession.h"
#include "runner/runnerexport.h"

#include <QList>
#include <QTimer>

class QIODevice;

namespace Pravik {

class CommandPrompt;

// The record mode: drives a run session that attaches to AUTs that run already (at a server, by
// application id), switches their event recording on and, when told on standard input,
// collects what they recorded into an XML data file with the script header and snippet,
// and saves the object map with the names the recording added.
//
// Standard input: "endrecord" ends the recording and writes the file once every AUT has
// handed in its recording (or has gone); "exit" ends it without writing; the end of the
// input ends the run with 0. Standard output: "RUNNERID: <id>" and "Recording application
// <id>" for each AUT set up, "Recording initialized." once recording runs, and "RECORDED:
// <text>" for each log line of an AUT.
class PRAVIK_RUNNER_EXPORT Recorder : public QObject, private RunMode
{
    Q_OBJECT

public:
    // How long "endrecord" waits for an AUT's recording before writing without it: an AUT
    // that crashed or hangs must not keep the recording from being written.
    static constexpr int s_collectTimeoutMs = 10000;

    explicit Recorder(const QString &outputFile, int inputDescriptor = 0,
                      const ProcessSettings &process = ProcessSettings());
    ~Recorder() override;

    // The run this mode drives: its configuration, its exec().
    RunSession &session() { return m_session; }

    // An address already in the list is not added twice.
    void addAut(const AutAddress &address);
    // Application ids at the runner's server.
    void addAutIds(const QStringList &ids);
    // URIs "runningaut://host:port/appid"; throws std::runtime_error for a bad one.
    void addAutUris(const QStringList &uris);
    const QList<AutAddress> &auts() const { return m_auts; }
    void setRecordStart(bool on) { m_recordStart = on; }

    void executeCommand(const QString &line);
    // A console signal: ends as "endrecord" does, writing what has arrived, and the run then
    // returns the console signal's exit code. A signal during that end stops waiting for
    // recordings still on their way.
    void interrupt();
    // The XML data file of a recording.
    static bool writeDataFile(QIODevice *device, const QString &header, const QString &snippet,
                              const QMap<QString, QString> &gestures);

private:
    // RunMode
    bool start() override;
    bool broadcastReceived(const AutAddress &address, const QString &name, const ArgumentList &args) override;
    bool recordingReceived(const AutAddress &address) override;
    bool applicationCrashed(const AutAddress &address, const QString &crashText) override;
    bool connectionClosed(const AutAddress &address) override;

    bool setUpAut(const AutAddress &address, bool makeDefault, bool recordStart);
    int indexOf(const AutAddress &address) const;
    void requestEnd();
    void autDone(const AutAddress &address);
    void generateOutput();
    void finishRecording(int code);

    RunSession m_session{RecorderMode};
    QString m_outputFile;
    QList<AutAddress> m_auts;
    bool m_endRequested = false;
    bool m_recordStart = false;
    bool m_ended = false;
    bool m_interrupted = false;
    CommandPrompt *m_prompt;
    QTimer m_postMortemTimer;
    QTimer m_collectTimer;
};

} // namespace Pravik
