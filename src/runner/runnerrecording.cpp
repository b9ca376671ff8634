// Recorded events on their way from the AUTs to the script recorder, and the end of the
// recording of a test case.

#include "runner/runner.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scriptlanguageplugin.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/inspector.h"
#include "objectmodel/recordreader.h"
#include "runner/eventloopquit.h"
#include "runner/processexit.h"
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

bool Runner::createEventRecorder()
{
    if (m_eventRecorder)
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
    m_eventRecorder.reset(plugin.eventRecorder(m_objectMaps.objectMap(), m_objectMaps.scriptedObjectMap()));
    return m_eventRecorder != nullptr;
}

void Runner::finalizeConnectionClosed(const AutAddress &address)
{
    if (m_mode && m_mode->connectionClosed(address))
        return;
    if (!m_eventRecorder || !m_contexts.list().isEmpty())
        return;

    // The recorder takes each event as it arrives: there is no queue left to take.
    m_objectModel.setRecording(false);
    if (m_config.explicitAutStart)
        m_eventRecorder->setApplicationName(m_contexts.main()->appid, m_config.aut);
    const QString script = m_eventRecorder->script();
    const QMap<QString, QString> gestures = m_eventRecorder->gestures();
    m_objectMaps.saveObjectMap();
    writeRecordedScript(script, gestures);

    m_results.release();
    m_eventRecorder.reset();
    m_tearingDown = true;
    quitEventLoop(m_results.exitCodeAfterReport(0));
    ProcessExit::exit(m_results.exitCodeAfterReport(0));
}

void Runner::writeRecordedScript(const QString &script, const QMap<QString, QString> &gestures)
{
    const QString scriptPath = m_config.testCaseScript.absoluteFilePath();
    if (m_config.testCaseScript.filePath().isEmpty()) {
        qCWarning(recordingTrace).noquote() << "the recorded script has no file to go to";
        return;
    }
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
        qCWarning(recordingTrace).noquote() << "the recorded script could not be written to" << scriptPath << ":"
                                            << reason;
        return;
    }

    const QByteArray command = qgetenv("PRAVIK_RECORD_POST_COMMAND");
    if (!command.isEmpty()) {
        qputenv("PRAVIK_TEST_SCRIPT_FILE", QFile::encodeName(scriptPath));
        // The user's own post-processing command, run by the shell as documented.
        const int status = std::system(command.constData());
        if (status != 0)
            qCWarning(recordingTrace, "PRAVIK_RECORD_POST_COMMAND ended with status %d", status);
    }
}

} // namespace Pravik
