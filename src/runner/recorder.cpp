/*
 * Runs the record mode as a RunMode of its RunSession, which calls start() and passes on
 * broadcasts, recordings, crashes and closed connections. m_auts holds the AUTs still expected to
 * hand in a recording: start() and setUpAut() fill it, and every path that settles an AUT
 * (recording received, crash, closed connection, failed stop request) removes it. Once it is empty
 * after the end was asked for, generateOutput() writes the data file and finishRecording() quits
 * the event loop with the exit code. Two single-shot timers bound the waiting, and m_ended makes
 * the end run once, whichever path reaches it first.
 */
#include "runner/recorder.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/testdata.h"
#include "ipc/ipc.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/inspector.h"
#include "platform/consolesignalhandler.h"
#include "runner/applicationevents.h"
#include "runner/autaddressuri.h"
#include "runner/commandprompt.h"
#include "runner/eventloopquit.h"
#include "runner/outputline.h"
#include "runner/processexit.h"
#include "runner/runnersocket.h"
#include "shared/filereplacement.h"

#include <QBuffer>
#include <QDebug>
#include <QLoggingCategory>

#include <cstdio>

namespace Pravik {

namespace {

// Only warnings pass by default, so the qCDebug trace lines in this file stay silent unless the
// category is enabled.
Q_LOGGING_CATEGORY(recorderTrace, "pravik.runner.recorder", QtWarningMsg)

QString describe(const AutAddress &address)
{
    return autAddressUri(address).toString();
}

// Text inside a CDATA section: "]]>" would end it early, so it is split over two sections.
QByteArray cdata(const QString &text)
{
    // For example "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which a parser reads back as
    // "a]]>b".
    QByteArray bytes = text.toUtf8();
    bytes.replace("]]>", "]]]]><![CDATA[>");
    return "<![CDATA[" + bytes + "]]>";
}

} // namespace

Recorder::Recorder(const QString &outputFile, int inputDescriptor, const ProcessSettings &process)
    : m_session(RecorderMode, process)
    , m_outputFile(outputFile)
    , m_prompt(new CommandPrompt(inputDescriptor, this))
{
    // Registers this object as the session's mode so that the session calls the RunMode overrides
    // below.
    m_session.setMode(this);
    qCDebug(recorderTrace) << "Created Recorder object";
    connect(m_prompt, &CommandPrompt::lineRead, this, &Recorder::executeCommand);
    // End of standard input quits the event loop with 0 and then ends the process at once through
    // ProcessExit, without writing a recording.
    connect(m_prompt, &CommandPrompt::endOfInput, this, [] {
        quitEventLoop(0);
        ProcessExit::exit(0);
    });
    m_postMortemTimer.setSingleShot(true);
    // The AUT post-mortem wait has passed; a hooked subprocess may have set up a new AUT
    // meanwhile, and then the file waits for that AUT instead.
    connect(&m_postMortemTimer, &QTimer::timeout, this, [this] {
        if (m_auts.isEmpty())
            generateOutput();
    });
    m_collectTimer.setSingleShot(true);
    connect(&m_collectTimer, &QTimer::timeout, this, [this] {
        // Names each AUT whose recording is still missing after s_collectTimeoutMs and drops it,
        // so that generateOutput writes what did arrive.
        for (const AutAddress &address : qAsConst(m_auts))
            std::fprintf(stderr, "The recording of %s did not arrive: it ends with the events received so far.\n",
                         qUtf8Printable(describe(address)));
        std::fflush(stderr);
        m_auts.clear();
        generateOutput();
    });
}

Recorder::~Recorder()
{
    // What the run does while it ends is the runner's own business: this mode is half gone.
    m_session.setMode(nullptr);
}

int Recorder::indexOf(const AutAddress &address) const
{
    // Matches on port and application id only, the host is not compared; -1 when no entry matches.
    for (int i = 0; i < m_auts.size(); ++i) {
        if (m_auts.at(i).port == address.port && m_auts.at(i).appid == address.appid)
            return i;
    }
    return -1;
}

void Recorder::addAut(const AutAddress &address)
{
    // Here host, port and application id must all match for an address to count as already listed.
    for (const AutAddress &known : qAsConst(m_auts)) {
        if (known.host == address.host && known.port == address.port && known.appid == address.appid)
            return;
    }
    m_auts.append(address);
}

void Recorder::addAutIds(const QStringList &ids)
{
    // Each id is read as a number at the runner's own server host and port; text that is not a
    // number becomes 0.
    for (const QString &id : ids)
        addAut(AutAddress{m_session.processSettings().host(), m_session.processSettings().port(), id.toInt()});
}

void Recorder::addAutUris(const QStringList &uris)
{
    for (const QString &uri : uris)
        addAut(autAddressFromUri(uri));
}

bool Recorder::start()
{
    // An unsupported recording language quits the event loop with -2; start() still answers true.
    if (!m_session.recording().createRecorder()) {
        qCDebug(recorderTrace) << "Failed to create recorder object";
        std::fprintf(stderr, "Language '%s' isn't supported\n", qPrintable(m_session.configuration().recordingLanguage));
        std::fflush(stderr);
        quitEventLoop(-2);
        return true;
    }
    m_session.remoteModel().install();
    // A copy is iterated because a failed setup removes the address from m_auts during the loop.
    const QList<AutAddress> requested = m_auts;
    bool first = true;
    for (const AutAddress &address : requested) {
        qCDebug(recorderTrace) << "Enabling recording for aut " << address.appid;
        // first stays true until a setup succeeds, so the first AUT that sets up, not the first
        // listed, becomes the default and main context.
        if (setUpAut(address, first, m_recordStart)) {
            first = false;
        } else {
            qCDebug(recorderTrace) << "Failed to enable recording for aut " << address.appid;
            m_auts.removeAt(indexOf(address));
        }
    }
    // With no AUT set up the run quits with 1; otherwise the prompt starts only now, so no command
    // is read before recording runs.
    if (m_auts.isEmpty()) {
        std::fprintf(stderr, "No application could be set up for recording.\n");
        std::fflush(stderr);
        quitEventLoop(1);
        return true;
    }
    std::printf("Recording initialized.\n");
    std::fflush(stdout);
    m_prompt->start();
    return true;
}

// Sets up one AUT in a fixed order: connect, check that the application is registered, add its
// context, send the recorder id, unblock the GUI, init, then object map, descriptor data, test
// data, naming scheme and event compression, and only after all of that switch event recording on.
// Returns false when the AUT cannot be recorded; the caller then removes it from m_auts.
bool Recorder::setUpAut(const AutAddress &address, bool makeDefault, bool recordStart)
{
    qCDebug(recorderTrace) << "Setting up server connection to:" << describe(address);
    QString error;
    RunnerSocket *socket = m_session.connections().connectToServer(address.host, address.port, &error);
    if (!socket) {
        qCDebug(recorderTrace) << "Could not connect to server:" << describe(address);
        std::fprintf(stderr, "Communication error: %s\n", qUtf8Printable(error));
        std::fflush(stderr);
        return false;
    }
    SharedPtr<ApplicationContext> context(new ApplicationContext(address.appid, QString()));
    context->socket = socket;

    qCDebug(recorderTrace) << "Registering aut context:" << address.appid;
    bool failed = false;
    // A failed call or a false answer closes the socket and the AUT is not recorded.
    const QVariant registered = socket->ipc()->call(address.appid, QStringLiteral("isRegistered"), {address.appid}, &failed);
    if (failed || !registered.toBool()) {
        qCDebug(recorderTrace) << "Registering aut context failed:" << address.appid;
        std::fprintf(stderr, "Application %s is not there to record.\n", qUtf8Printable(describe(address)));
        std::fflush(stderr);
        socket->close();
        return false;
    }
    qCDebug(recorderTrace) << "Registering aut context succeeded:" << address.appid;

    m_session.contexts().add(context);
    // Only the AUT chosen as default also becomes the main context; every AUT set up gets an
    // application context.
    if (makeDefault) {
        m_session.contexts().setDefaultContext(context);
        m_session.contexts().setMain(context);
    }
    m_session.applications().setApplicationContext(context);

    // The runner's own IPC application id is sent as the AUT's recorder id and printed as the
    // RUNNERID line.
    const int runnerId = socket->ipc()->appId();
    qCDebug(recorderTrace) << "Setting runner id" << runnerId << " as recorder id for" << address.appid;
    m_session.connections().send(address.appid, QStringLiteral("setRecorderId"), {runnerId});
    qCDebug(recorderTrace) << "unblock gui for" << address.appid;
    m_session.connections().send(address.appid, QStringLiteral("blockGUI"), {false});
    bool ok = false;
    m_session.lifecycle().initAUT(&ok);

    if (!m_session.configuration().objectMapFileName.isEmpty()) {
        qCDebug(recorderTrace) << "sending object map for" << address.appid;
        m_session.objectMaps().sendObjectMap(context);
    }
    qCDebug(recorderTrace) << "sending descriptor data for" << address.appid;
    m_session.objectLookup().sendObjectDescriptorData(-1, QString());

    // Each test data file is added to the recording and copied; a copy that fails prints its
    // error, quits the event loop with -1 and fails this AUT.
    for (const QString &data : m_session.configuration().testData) {
        m_session.recording().recorder()->addTestData(data);
        QString copyError;
        if (copyTestData(data, &copyError).isEmpty()) {
            writeOutputLine(stdout, copyError);
            quitEventLoop(-1);
            return false;
        }
    }

    qCDebug(recorderTrace) << "sending namingscheme for" << address.appid;
    m_session.objectMaps().sendNamingScheme(context);
    if (m_session.configuration().disableEventCompression)
        m_session.connections().send(address.appid, QStringLiteral("setDisableEventCompression"), {});

    m_session.objectModel().setRecording(true);
    qCDebug(recorderTrace) << "enabe recording for" << address.appid;
    m_session.connections().send(address.appid, QStringLiteral("setEventRecordingEnabled"), {true});

    writeOutputLine(stdout, QStringLiteral("RUNNERID: %1").arg(runnerId));
    writeOutputLine(stdout, QStringLiteral("Recording application %1").arg(address.appid));
    // With recordStart an applicationStarted event is recorded first, so the script begins by
    // starting the application.
    if (recordStart)
        m_session.objectModel().recordEvent(EventData::applicationStarted(address.appid));
    qCDebug(recorderTrace) << "finished recording setup for" << address.appid;
    return true;
}

void Recorder::executeCommand(const QString &line)
{
    qCDebug(recorderTrace).noquote() << "Parsed commandline: '" + line + "'";
    // Only the command word counts; a blank line is ignored.
    const QString command = CommandPrompt::commandWord(line);
    if (command.isEmpty())
        return;
    if (command == QLatin1String("exit")) {
        // "exit" asks each AUT to stop but does not wait for the recordings: finishRecording(0)
        // ends the run without writing the data file.
        for (const AutAddress &address : qAsConst(m_auts))
            m_session.connections().send(address.appid, QStringLiteral("stopRecord"), {});
        finishRecording(0);
        return;
    }
    if (command == QLatin1String("endrecord")) {
        requestEnd();
        return;
    }
    std::fprintf(stderr, "Unknown Command\n");
    std::fflush(stderr);
}

void Recorder::requestEnd()
{
    // Setting m_endRequested makes autDone write the file as soon as the last AUT is settled,
    // instead of waiting the post-mortem time.
    m_endRequested = true;
    if (m_auts.isEmpty()) {
        generateOutput();
        return;
    }
    // A copy is iterated because AUTs whose stop request could not be sent are removed during the
    // loop: no recording will come from them.
    const QList<AutAddress> auts = m_auts;
    for (const AutAddress &address : auts) {
        qCDebug(recorderTrace) << "sending a stop-record to" << address.appid;
        if (m_session.connections().send(address.appid, QStringLiteral("stopRecord"), {}) <= 0)
            m_auts.removeAt(indexOf(address));
    }
    // If every stop request failed, the file is written at once; otherwise the collect timer
    // bounds the wait for the recordings.
    if (m_auts.isEmpty())
        generateOutput();
    else
        m_collectTimer.start(s_collectTimeoutMs);
}

bool Recorder::broadcastReceived(const AutAddress &address, const QString &name, const ArgumentList &args)
{
    if (name == QLatin1String("subprocessHooked") && !args.isEmpty()) {
        // The hooked child runs at the same host and port as its parent, with the application id
        // carried in the first argument.
        const AutAddress child{address.host, address.port, args.at(0).toString().toInt()};
        const bool known = indexOf(child) >= 0;
        qCDebug(recorderTrace) << "received autId" << child.appid << ", should enable recording?" << !known;
        if (!known) {
            // The child is listed before its setup and removed again if the setup fails. It never
            // becomes the default context, and its start is recorded.
            m_auts.append(child);
            if (!setUpAut(child, false, true))
                m_auts.removeAt(indexOf(child));
        }
        return true;
    }
    // A log broadcast prints its second argument as a RECORDED line; other broadcasts are ignored,
    // and every broadcast answers true.
    if (name == QLatin1String("log") && args.size() >= 2)
        writeOutputLine(stdout, QStringLiteral("RECORDED: ") + args.at(1).toString());
    return true;
}

bool Recorder::recordingReceived(const AutAddress &address)
{
    autDone(address);
    return true;
}

void Recorder::autDone(const AutAddress &address)
{
    // An address not in the list, such as one already settled, changes nothing.
    const int index = indexOf(address);
    if (index < 0)
        return;
    m_auts.removeAt(index);
    if (!m_auts.isEmpty())
        return;
    // Both timers stop once the last AUT is settled; only one of the two waits can then start
    // again.
    m_collectTimer.stop();
    m_postMortemTimer.stop();
    const int wait = m_session.lifecycle().autPmTimeout();
    // Without an end asked for, subprocesses may still come and record.
    if (!m_endRequested && wait >= 1)
        m_postMortemTimer.start(wait);
    else
        generateOutput();
}

bool Recorder::applicationCrashed(const AutAddress &address, const QString &crashText)
{
    // Each event left the application as it happened: what came before the crash stays.
    std::fprintf(stderr, "Application %d crashed while it was recorded; the recording keeps what was recorded "
                         "before the crash.\n%s\n",
                 address.appid, crashText.toLocal8Bit().constData());
    std::fflush(stderr);
    // The application context is dropped before the AUT is settled, so finishRecording no longer
    // sends it the disable messages.
    m_session.applications().removeApplicationContext(address.appid);
    autDone(address);
    return true;
}

bool Recorder::connectionClosed(const AutAddress &address)
{
    // The exit is reported as an application event before the AUT is settled.
    printApplicationEvent(QStringLiteral("exited"), address);
    autDone(address);
    return true;
}

bool Recorder::writeDataFile(QIODevice *device, const QString &header, const QString &snippet,
                             const QMap<QString, QString> &gestures)
{
    // The whole document is built in memory and written with one call, which succeeds only when
    // every byte was written.
    QByteArray data = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<recording version=\"1.0\">\n";
    data += "<scriptHeader>" + cdata(header) + "</scriptHeader>\n";
    data += "<scriptSnippet>" + cdata(snippet) + "</scriptSnippet>\n";
    for (auto it = gestures.cbegin(); it != gestures.cend(); ++it) {
        // Gesture names are HTML-escaped for the attribute; the gestures come out in the map's key
        // order.
        data += "<gesture name=\"" + it.key().toHtmlEscaped().toUtf8() + "\">";
        // The closing "]]>" of the CDATA text is chopped off and written again together with the
        // end tag.
        data += cdata(EventRecorder::gestureFileContent(it.value())).chopped(3);
        data += "]]></gesture>\n";
    }
    data += "</recording>\n";
    return device->write(data) == data.size();
}

void Recorder::generateOutput()
{
    // m_ended is set by finishRecording, so once the run is ending neither timer nor command
    // writes a second time.
    if (m_ended)
        return;
    qCDebug(recorderTrace) << "Generate recorded script output, fetching events";
    // Recording stops before the object map is saved, so the saved map holds only names from
    // events received up to here.
    m_session.objectModel().setRecording(false);
    qCDebug(recorderTrace) << "saving object map file";
    m_session.objectMaps().saveObjectMap();
    qCDebug(recorderTrace) << "Generating xml data file";
    QByteArray content;
    // The file is built in a buffer and handed whole to FileReplacement::replace, so a failed
    // write does not leave a half-written file on disk.
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    // This reason is reported when no recorder object exists, since the file is then never built.
    QString reason = QStringLiteral("no recording language");
    bool written = false;
    // The object map is saved all the same: the names are not lost with the file.
    if (m_session.recording().recorder()) {
        writeDataFile(&buffer, m_session.recording().recorder()->scriptHeader(),
                      m_session.recording().recorder()->scriptSnippet(), m_session.recording().recorder()->gestures());
        written = FileReplacement::replace(m_outputFile, content, &reason);
    }
    if (!written)
        std::fprintf(stderr, "The recording could not be written to %s: %s\n", qUtf8Printable(m_outputFile),
                     qUtf8Printable(reason));
    std::fflush(stderr);
    qCDebug(recorderTrace) << "Shutting down";
    // A recording that is not on disk must not look done; one a signal ended says so.
    finishRecording(!written ? 1 : m_interrupted ? Platform::ConsoleSignalHandler::s_exitCode : 0);
}

void Recorder::interrupt()
{
    if (m_ended)
        return;
    m_interrupted = true;
    // Once the end is under way, another signal stops waiting for recordings still on their way.
    if (m_endRequested) {
        m_collectTimer.stop();
        m_auts.clear();
        generateOutput();
        return;
    }
    requestEnd();
}

void Recorder::finishRecording(int code)
{
    if (m_ended)
        return;
    // Set first, so that interrupt, generateOutput and a second finish called while messages are
    // sent do nothing.
    m_ended = true;
    m_prompt->stop();
    qCDebug(recorderTrace) << "Ending recording";
    const QList<SharedPtr<ApplicationContext>> contexts = m_session.applications().applicationContextList();
    // Recording is switched off in every application first, and only then is the recorder id reset
    // to -1 in a second pass over the same list.
    for (const SharedPtr<ApplicationContext> &context : contexts) {
        qCDebug(recorderTrace) << "Disabling recording for" << context->appid;
        m_session.connections().send(context->appid, QStringLiteral("setEventRecordingEnabled"), {false});
    }
    for (const SharedPtr<ApplicationContext> &context : contexts) {
        qCDebug(recorderTrace) << "Unsetting recorder id for " << context->appid;
        m_session.connections().send(context->appid, QStringLiteral("setRecorderId"), {-1});
    }
    qCDebug(recorderTrace) << "Exiting";
    quitEventLoop(code);
}

} // namespace Pravik
