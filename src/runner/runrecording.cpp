// Recorded events on their way from the AUTs to the script recorder, and the end of the
// recording of a test case.

#include "runner/runrecording.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scriptlanguageplugin.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/inspector.h"
#include "objectmodel/recordreader.h"
#include "runner/applicationcontexts.h"
#include "runner/autaddress.h"
#include "runner/autconnections.h"
#include "runner/console.h"
#include "runner/objectmaps.h"
#include "runner/resultlog.h"
#include "runner/runconfiguration.h"
#include "shared/filereplacement.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdlib>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(recordingTrace, "pravik.runner.record", QtWarningMsg)

} // namespace

RunRecording::RunRecording(RunnerMode mode, const RunConfiguration &config, ApplicationContexts &contexts,
                           AutConnections &connections, ObjectMaps &objectMaps, ResultLog &results,
                           Inspector &objectModel, std::function<void(int)> endProcess)
    : m_mode(mode)
    , m_config(config)
    , m_contexts(contexts)
    , m_connections(connections)
    , m_objectMaps(objectMaps)
    , m_results(results)
    , m_objectModel(objectModel)
    , m_endProcess(std::move(endProcess))
{
    m_connections.route("recordEvent", 0, 0, nullptr, [this](const AutConnections::IncomingSend &message) {
        receiveEvent(message.sender->appid, message.args.isEmpty() ? QByteArray() : message.args.at(0).toByteArray());
    });
}

RunRecording::~RunRecording()
{
    m_connections.unroute("recordEvent");
}

void RunRecording::setRecorder(EventRecorder *recorder)
{
    m_recorder.reset(recorder);
}

void RunRecording::receiveEvent(int appid, const QByteArray &data)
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

void RunRecording::recordEvent(const EventData &event)
{
    if (!m_recorder) {
        qCDebug(recordingTrace) << "a recorded event came without a recording";
        return;
    }
    if (!m_recorder->recordEvent(event))
        qCWarning(recordingTrace) << "an invalid recorded event was left out";
}

void RunRecording::received(const AutAddress &address)
{
    // The events came one by one as they happened: the recording of that AUT is complete.
    // A test case that records ends with its last AUT.
    qCDebug(recordingTrace) << "recording of application" << address.appid << "received";
    if (m_mode == TestCaseMode && m_recorder)
        m_connections.call(QStringLiteral("killProcesses"), {address.appid});
}

void RunRecording::end()
{
    if (!m_recorder)
        return;
    const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
    for (const SharedPtr<ApplicationContext> &context : contexts)
        m_connections.send(context->appid, QStringLiteral("stopRecord"), {});
}

bool RunRecording::createRecorder()
{
    if (m_recorder)
        return true;
    // The language by its name ("JavaScript", "javascript") or by its scripts' extension
    // ("js"), which suite.conf and --lang give.
    const ScriptLanguageInformation *language = ScriptLanguageInformation::forLanguageName(m_config.recordingLanguage);
    if (!language && !m_config.recordingLanguage.isEmpty())
        language = ScriptLanguageInformation::forFile(QFileInfo(QStringLiteral("test.") + m_config.recordingLanguage));
    if (!language)
        return false;
    ScriptLanguagePlugin plugin(*language);
    // New symbolic names go into the object map, which is saved with the recording.
    // Names that names.js defines are written as its names; the others go into the object map,
    // which is saved with the recording.
    m_recorder.reset(plugin.eventRecorder(m_objectMaps.objectMap(), m_objectMaps.scriptedObjectMap()));
    return m_recorder != nullptr;
}

void RunRecording::autGone()
{
    if (!m_recorder || !m_contexts.list().isEmpty())
        return;

    // The recorder takes each event as it arrives: there is no queue left to take.
    m_objectModel.setRecording(false);
    if (m_config.explicitAutStart)
        m_recorder->setApplicationName(m_contexts.main()->appid, m_config.aut);
    const QString script = m_recorder->script();
    const QMap<QString, QString> gestures = m_recorder->gestures();
    m_objectMaps.saveObjectMap();
    // A recording that is not on disk is lost work: the run says so by its exit code too.
    const int code = writeScript(script, gestures) ? 0 : ResultLog::s_reportNotWrittenExitCode;

    m_results.release();
    m_recorder.reset();
    m_endProcess(m_results.exitCodeAfterReport(code));
}

bool RunRecording::writeScript(const QString &script, const QMap<QString, QString> &gestures)
{
    if (m_config.testCaseScript.filePath().isEmpty()) {
        Console::printError(QStringLiteral("the recorded script could not be written: no script file was named"));
        return false;
    }
    const QString scriptPath = m_config.testCaseScript.absoluteFilePath();
    QString reason;

    // Gesture files take the name readGesture() reads back: gestures/<name>.gesture.
    if (!gestures.isEmpty()) {
        const QDir scriptDirectory = m_config.testCaseScript.absoluteDir();
        scriptDirectory.mkpath(QStringLiteral("gestures"));
        QDir folder(scriptDirectory.filePath(QStringLiteral("gestures")));
        if (folder.exists()) {
            const QStringList old = folder.entryList({QStringLiteral("*.gesture")}, QDir::Files);
            for (const QString &name : old)
                folder.remove(name);
        }
        for (auto it = gestures.cbegin(); it != gestures.cend(); ++it) {
            // Gesture names come from the AUT: a name never leaves the gestures folder.
            const QString name = EventRecorder::safeGestureName(it.key());
            if (name != it.key())
                qCWarning(recordingTrace).noquote() << "gesture" << EventRecorder::quote(it.key()) << "saved as" << name;
            const QString path = folder.filePath(name + QStringLiteral(".gesture"));
            if (!FileReplacement::replace(path, EventRecorder::gestureFileContent(it.value()).toUtf8(), &reason))
                qCWarning(recordingTrace).noquote() << "gesture file" << path << "could not be written:" << reason;
        }
    }

    if (!FileReplacement::replace(scriptPath, script.toUtf8(), &reason)) {
        Console::printError(QStringLiteral("the recorded script could not be written to %1: %2").arg(scriptPath, reason));
        return false;
    }

    const QByteArray command = qgetenv("PRAVIK_RECORD_POST_COMMAND");
    if (!command.isEmpty()) {
        qputenv("PRAVIK_TEST_SCRIPT_FILE", QFile::encodeName(scriptPath));
        // The user's own post-processing command, run by the shell as documented.
        const int status = std::system(command.constData());
        if (status != 0)
            qCWarning(recordingTrace, "PRAVIK_RECORD_POST_COMMAND ended with status %d", status);
    }
    return true;
}

} // namespace Pravik
