#pragma once

#include "interpreter/backgroundtask.h"
#include "interpreter/interpreter.h"
#include "interpreter/runnerinterface.h"
#include "objectmodel/inspector.h"

#include <QIODevice>
#include <QStringList>

#include <functional>

namespace Pravik {

// A runner that serves the script API from canned answers and records each call it gets
// as one line: the operation and its arguments.
class FakeRunner : public RunnerInterface
{
public:
    QStringList calls;
    QList<SharedPtr<ApplicationContext>> contexts;
    SharedPtr<ApplicationContext> current = ApplicationContext::empty();
    SharedPtr<ApplicationContext> defaultContext = ApplicationContext::empty();
    // Answer of the object waits; null means "not found" with notFoundError as last error.
    SharedPtr<Object> foundObject;
    QString notFoundError = QStringLiteral("Object not found");
    QString startError;
    QString resultDir;
    std::function<void()> onSnooze;
    FunctionCallResult<QSharedPointer<BackgroundTask>> recordAnswer =
        FunctionCallResult<QSharedPointer<BackgroundTask>>::failure(QStringLiteral("no recording"));
    QIODevice *recordedDevice = nullptr;

    void note(const QString &call) { calls.append(call); }

    SharedPtr<ApplicationContext> start(const QString &what, QString *error)
    {
        note(what);
        if (!startError.isEmpty()) {
            *error = startError;
            return ApplicationContext::empty();
        }
        SharedPtr<ApplicationContext> context(new ApplicationContext(contexts.size() + 1, what.section(QLatin1Char(' '), 1, 1)));
        context->pid = 4000 + context->appid;
        contexts.append(context);
        current = context;
        return context;
    }

    SharedPtr<ApplicationContext> startApplication(const QString &aut, const QString &host, int port, int timeout,
                                                   QString *error) override
    {
        return start(QStringLiteral("startApplication %1 %2 %3 %4").arg(aut, host).arg(port).arg(timeout), error);
    }
    SharedPtr<ApplicationContext> attachToApplication(const QString &name, const QString &host, int port, int timeout,
                                                      QString *error) override
    {
        return start(QStringLiteral("attachToApplication %1 %2 %3 %4").arg(name, host).arg(port).arg(timeout), error);
    }
    SharedPtr<ApplicationContext> startLauncher(const QString &name, const QString &, int, int,
                                                const QMap<QString, QVariant> &, QString *error) override
    {
        return start(QStringLiteral("startLauncher %1").arg(name), error);
    }
    bool detachFromApplication(const SharedPtr<ApplicationContext> &c) override
    {
        note(QStringLiteral("detach %1").arg(c->appid));
        return true;
    }
    SharedPtr<ApplicationContext> waitForApplicationLaunch(int timeout, QString *error) override
    {
        return start(QStringLiteral("waitForApplicationLaunch launched %1").arg(timeout), error);
    }
    SharedPtr<ApplicationContext> defaultApplicationContext() override { return defaultContext; }
    SharedPtr<ApplicationContext> applicationContext(const QString &name) override
    {
        if (name.isEmpty())
            return current;
        for (const auto &c : contexts)
            if (c->name == name)
                return c;
        return ApplicationContext::empty();
    }
    bool setApplicationContext(const SharedPtr<ApplicationContext> &c) override
    {
        note(QStringLiteral("setApplicationContext %1").arg(c->appid));
        if (!isRunning(c))
            return false;
        current = c;
        return true;
    }
    QList<SharedPtr<ApplicationContext>> applicationContextList() override { return contexts; }
    qint64 usedMemory(const SharedPtr<ApplicationContext> &) override { return 1024; }
    qint64 totalTime(const SharedPtr<ApplicationContext> &) override { return 7; }
    QString environmentVariable(const SharedPtr<ApplicationContext> &, const QString &name) override
    {
        return QStringLiteral("value of ") + name;
    }
    QString currentWorkingDirectory(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("/aut"); }
    QString hostForContext(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("127.0.0.1"); }
    quint16 portForContext(const SharedPtr<ApplicationContext> &) override { return 4322; }
    bool isRunning(const SharedPtr<ApplicationContext> &c) override
    {
        for (const auto &listed : contexts)
            if (listed->appid == c->appid)
                return true;
        return false;
    }
    bool isFrozen(const SharedPtr<ApplicationContext> &, int seconds) override
    {
        note(QStringLiteral("isFrozen %1").arg(seconds));
        return false;
    }
    int processId(const SharedPtr<ApplicationContext> &c) override { return c->pid; }
    void snooze(double seconds) override
    {
        note(QStringLiteral("snooze %1").arg(seconds));
        if (onSnooze)
            onSnooze();
    }
    SharedPtr<Object> answer(const QString &call)
    {
        note(call);
        if (!foundObject)
            Inspector::self()->setLastError(notFoundError);
        return foundObject;
    }
    SharedPtr<Object> waitForObject(const SharedPtr<Object> &o, bool checkReady, int timeout) override
    {
        return answer(QStringLiteral("waitForObject #%1 %2 %3").arg(o->id()).arg(checkReady).arg(timeout));
    }
    SharedPtr<Object> waitForObject(const QString &name, bool checkReady, int timeout) override
    {
        return answer(QStringLiteral("waitForObject %1 %2 %3").arg(name).arg(checkReady).arg(timeout));
    }
    SharedPtr<Object> waitForObjectExists(const QString &name, bool checkReady, int timeout) override
    {
        return answer(QStringLiteral("waitForObjectExists %1 %2 %3").arg(name).arg(checkReady).arg(timeout));
    }
    SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container, const QString &item,
                                        int timeout) override
    {
        return answer(QStringLiteral("waitForObjectItem %1 #%2 %3 %4")
                          .arg(name)
                          .arg(container ? container->id() : -1)
                          .arg(item)
                          .arg(timeout));
    }
    SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container, int row, int column,
                                        int timeout) override
    {
        return answer(QStringLiteral("waitForObjectItem %1 #%2 %3,%4 %5")
                          .arg(name)
                          .arg(container ? container->id() : -1)
                          .arg(row)
                          .arg(column)
                          .arg(timeout));
    }
    QString readStdout(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("out"); }
    QString readStderr(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("err"); }
    QString osName(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("Linux"); }
    bool objectHasComponents(int) override { return false; }
    QStringList fetchObjectComponents(int) override { return {}; }
    QString currentTestCase() override { return QString(); }
    QString currentSettingsGroup() override { return QString(); }
    QString currentDevice() override { return QString(); }
    bool keyPress(const QString &, bool) override { return false; }
    bool mousePress(const SharedPtr<Object> &, int, int, int, int, int, bool, bool) override { return false; }
    QString highlightObject(const SharedPtr<Object> &, int) override { return QString(); }
    void clearHighlight() override {}
    FunctionCallResult<QSharedPointer<BackgroundTask>> recordScreen(const SharedPtr<ApplicationContext> &c,
                                                                    QIODevice *output) override
    {
        note(QStringLiteral("recordScreen %1").arg(c ? c->appid : -1));
        recordedDevice = output;
        if (recordAnswer.failed())
            delete output;
        return recordAnswer;
    }
    void readDataFromSocket() override {}
    bool hasStdinData() override { return false; }
    QString testCaseName() override { return QStringLiteral("tst_fake"); }
    QString testSuiteName() override { return QStringLiteral("suite_fake"); }
    void setImageLookupFixTarget(int) override {}
    int imageLookupFixTarget() override { return 0; }
    bool loadObjectMap(const QString &) override { return false; }
    QString resultDirectory() override { return resultDir; }
    void setResultDirectory(const QString &directory) override { resultDir = directory; }
    void setObjectModelObserver(ObjectModelObserver *) override {}
    ObjectModelObserver *objectModelObserver() override { return nullptr; }
    QString convertObjectName(int, const QString &name, int) override { return name; }
    bool applicationContextHasType(const SharedPtr<ApplicationContext> &, const QString &) override { return false; }
    bool holdObjectModels() override { return false; }
    bool releaseObjectModels() override { return false; }
    QStringList tags() override { return {}; }
    std::vector<unsigned> scenarioIndices() override { return {}; }
    bool ideModeEnabled() override { return false; }
    int connectToPravikServer(const QString &host, int port, QString *) override
    {
        note(QStringLiteral("connectToPravikServer %1 %2").arg(host).arg(port));
        return 7;
    }
    int connectToDefaultPravikServer(QString *error) override
    {
        note(QStringLiteral("connectToDefaultPravikServer"));
        *error = QStringLiteral("Connection refused");
        return -1;
    }
    int closePravikServerConnection(int handle, QString *) override
    {
        note(QStringLiteral("close %1").arg(handle));
        return 0;
    }
    QString getRemoteEnvironmentVariable(int, const QString &, QString *) override { return QString(); }
    QString getRemoteOsName(int, QString *) override { return QStringLiteral("Linux"); }
    QMap<QString, QVariant> executeCommand(int handle, const QList<QVariant> &command, const QString &cwd,
                                           const QMap<QString, QVariant> &environment, int timeout, bool mergeStderr,
                                           bool detached, const QString &input, QString *) override
    {
        QStringList words;
        for (const QVariant &word : command)
            words << word.toString();
        QStringList variables;
        for (auto it = environment.begin(); it != environment.end(); ++it)
            variables << it.key() + QLatin1Char('=') + it.value().toString();
        note(QStringLiteral("executeCommand %1 [%2] cwd=%3 env=[%4] timeout=%5 merge=%6 detached=%7 stdin=%8")
                 .arg(handle)
                 .arg(words.join(QLatin1Char(',')), cwd, variables.join(QLatin1Char(',')))
                 .arg(timeout)
                 .arg(mergeStderr)
                 .arg(detached)
                 .arg(input));
        return {{QStringLiteral("started"), true}, {QStringLiteral("exitCode"), 0},
                {QStringLiteral("stdout"), QStringLiteral("ok\n")}};
    }
    QStringList getRemoteDirectoryContent(int handle, const QString &path, bool flag, QString *) override
    {
        note(QStringLiteral("getRemoteDirectoryContent %1 %2 %3").arg(handle).arg(path).arg(flag));
        return {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    }
    QVariant getRemotePathProperty(int, const QString &, const QString &, QString *) override { return QVariant(); }
    bool remotePathExists(int handle, const QString &path, QString *error) override
    {
        note(QStringLiteral("remotePathExists %1 %2").arg(handle).arg(path));
        if (path == QLatin1String("/forbidden"))
            *error = QStringLiteral("Permission denied");
        return path == QLatin1String("/tmp");
    }
    bool remoteRenamePath(int, const QString &, const QString &, QString *) override { return true; }
    bool remoteCreatePath(int, const QString &, bool, QString *) override { return true; }
    bool remoteDeletePath(int, const QString &, bool, QString *) override { return true; }
    bool remoteCreateFile(int, const QString &, const QString &, const QString &, QString *) override { return true; }
    bool remoteDeleteFile(int, const QString &, QString *) override { return true; }
    bool remoteCopyPath(int, const QString &, const QString &, bool, QString *) override { return true; }
    bool remoteUploadFile(int, const QString &, const QString &, QString *) override { return true; }
    bool remoteDownloadFile(int, const QString &, const QString &, QString *) override { return true; }
    unsigned retryCount() override { return 0; }
    SharedPtr<Object> objectGlobalBounds(const SharedPtr<Object> &) override { return nullptr; }
    TestResult *currentTestResult() override { return nullptr; }
    void correctLookupErrorMsg(const QString &, const QString &, QString &) override {}
    bool isVideoCaptureEnabled() override { return false; }
};

// A recording that only remembers that it was stopped.
class FakeTask : public BackgroundTask
{
public:
    FunctionCallResult<void> stop(const QString &message, const std::vector<LineInfo> &callStack) override
    {
        const FunctionCallResult<void> result;
        emit stopped(result, message, callStack);
        return result;
    }
};

} // namespace Pravik
