#pragma once

#include "interpreter/spyfilters.h"
#include "runner/runmode.h"
#include "runner/runsession.h"
#include "runner/runnerexport.h"

#include "shared/functioncallresult.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;
class QTimer;

namespace Pravik {

namespace UIAbstraction {
class UIElement;
}

// The inspect mode: drives a run session that starts (or attaches to) one AUT, and serves a controlling process, an
// IDE or pravikspy, over the runner's standard streams: one command a line in, tagged
// lines out, each line prefixed with "SSPY:". See docs/inspector.md.
class PRAVIK_RUNNER_EXPORT AppInspector : public QObject, private RunMode
{
    Q_OBJECT

public:
    // Its names are always those of the default naming scheme.
    explicit AppInspector(const ProcessSettings &process = ProcessSettings());
    ~AppInspector() override;

    // The run this mode drives: its configuration, its exec().
    RunSession &session() { return m_session; }

    // Attach to this attachable AUT (a name of server.ini) instead of starting one.
    void setAttachName(const QString &name) { m_attachName = name; }

    // Runs one line of the controller's input; what standard input brings goes here.
    void executeCommandLine(const QString &line);
    // Ends inspecting as "quit" does (an application the inspector started is ended with it),
    // the event loop returning exitCode: for SIGTERM and the like.
    void end(int exitCode);

    // The capability names of the controller that the inspector knows, see setIDECapabilities.
    const QSet<QString> &ideCapabilities() const { return m_ideCapabilities; }
    static const QStringList &knownIdeCapabilities();

private slots:
    void pollStandardInput();

private:
    // RunMode
    bool start() override;
    bool objectPicked(const QString &name) override;
    // Spying starts instead of a test case.
    bool applicationRegistered(const SharedPtr<ApplicationContext> &context) override;
    // The inspected application went away: there is nothing left to inspect.
    bool connectionClosed(const AutAddress &address) override;
    bool startFailed(const QString &reason) override;

    using CommandHandler = void (AppInspector::*)(const QString &command, const QStringList &arguments);
    struct Command
    {
        const char *name;
        CommandHandler handler;
    };
    static const QVector<Command> &commands();

    // "SSPY:" framing on both streams.
    static void writeReply(const QString &text);
    static void writeError(const QString &text);
    static void pass(const QString &command, const QString &detail);
    static void fail(const QString &command, const QString &detail);

    bool hasCapability(const char *name) const { return m_ideCapabilities.contains(QLatin1String(name)); }
    int currentAppId() const;
    // The object a command names; null with the object model's reason when there is none.
    SharedPtr<Object> findObject(const QString &name) const;
    // The real name the AUT gives the object; empty when it cannot say.
    QString realNameOf(const SharedPtr<Object> &object);
    // "H" or "h" by the AUT's answer to "supportsHighlight".
    QString highlightFlag(const SharedPtr<Object> &object);
    void endPicking();
    void stopInspecting(int exitCode = 0);

    void commandPick(const QString &, const QStringList &);
    void commandCancelPick(const QString &, const QStringList &);
    void commandQuit(const QString &, const QStringList &);
    void commandList(const QString &, const QStringList &);
    void listObjects(const QString &name);
    void listProperties(const QStringList &arguments);
    void listMethods(const QString &name);
    void commandFilter(const QString &, const QStringList &);
    void commandGrabWindow(const QString &, const QStringList &);
    void commandGrabDesktop(const QString &, const QStringList &);
    void commandRetrieveTable(const QString &, const QStringList &);
    void commandRetrieveDared(const QString &, const QStringList &);
    void commandRetrieve(const QString &, const QStringList &);
    void commandClearHighlight(const QString &, const QStringList &);
    void commandHighlightObject(const QString &, const QStringList &);
    void commandConvertName(const QString &, const QStringList &);
    void commandCheckNames(const QString &, const QStringList &);
    void commandSymbolicName(const QString &, const QStringList &);
    void commandScriptedRealName(const QString &, const QStringList &);
    void commandParent(const QString &, const QStringList &);
    void commandReloadObjectMap(const QString &, const QStringList &);
    void commandInspecting(const QString &, const QStringList &);
    void commandSetIDECapabilities(const QString &, const QStringList &);
    void commandDumpObject(const QString &, const QStringList &);
    void commandVisualActionAt(const QString &, const QStringList &);
    void commandVisualSearchRange(const QString &, const QStringList &);

    // Reads "name=value<tab>type" lines of the properties of object; false (after saying why)
    // when the AUT could not give them.
    bool writePropertyLines(const SharedPtr<Object> &object, const QString &prefix);

    // The object's element tree from the AUT; failed with ErrorCode::ObjectNotFound when the
    // name finds no object, else with the AUT's reason.
    FunctionCallResult<std::shared_ptr<UIAbstraction::UIElement>> requestObjectSnapshot(const QString &name,
                                                                                         const QString &option);

    RunSession m_session{ApplicationInspectorMode};
    QString m_attachName;
    QSet<QString> m_ideCapabilities;
    SpyFilterList m_spyFilters;
    QTimer *m_stdinTimer = nullptr;
    QSocketNotifier *m_stdinNotifier = nullptr;
    QByteArray m_pendingInput;
    // A line longer than this is dropped whole: no command is that long.
    static constexpr int s_maximumLineLength = 1 << 20;
    bool m_droppingLongLine = false;
    // Set while a command runs: its requests to the AUT serve events, the poll among them.
    bool m_executing = false;
    bool m_inputEnded = false;
    int m_inspectedAppId = -1;
    // The inspector started the application (it did not attach to one): it ends it too.
    bool m_startedAut = false;
    QString m_inspectedName;
};

// The --inspect driver: its options, then the inspector's event loop; the exit code.
PRAVIK_RUNNER_EXPORT int runInspectMode(const QStringList &arguments, const ProcessSettings &process);

} // namespace Pravik
