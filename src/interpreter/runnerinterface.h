#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/interpreterexport.h"
#include "objectmodel/object.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"
#include "testlib/lineinfo.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class QIODevice;

namespace Pravik {

class BackgroundTask;
class ObjectModelObserver;
class TestResult;

// What the script interpreter asks of the runner. The runner implements it; the interpreter
// only holds this interface, so the library does not depend on the runner.
//
// The virtual slots keep this order: code built against an earlier build relies on it, so
// a new operation goes at the end. Operations that can fail without ending the run say why
// through their error out-parameter and answer a neutral value (empty context, false, -1,
// an empty list, an invalid variant, null).
class PRAVIK_INTERPRETER_EXPORT RunnerInterface
{
public:
    virtual ~RunnerInterface();

    // Applications. A timeout of -1 stands for the configured AUT timeout, in seconds.
    virtual SharedPtr<ApplicationContext> startApplication(const QString &autCommand, const QString &host, int port,
                                                           int timeout, QString *error) = 0;
    virtual SharedPtr<ApplicationContext> attachToApplication(const QString &name, const QString &host, int port,
                                                              int timeout, QString *error) = 0;
    virtual SharedPtr<ApplicationContext> startLauncher(const QString &launcherName, const QString &host, int port,
                                                        int timeout, const QMap<QString, QVariant> &configuration,
                                                        QString *error) = 0;
    virtual bool detachFromApplication(const SharedPtr<ApplicationContext> &context) = 0;
    virtual SharedPtr<ApplicationContext> waitForApplicationLaunch(int timeout, QString *error) = 0;

    // Application contexts. An empty name means the current context.
    virtual SharedPtr<ApplicationContext> defaultApplicationContext() = 0;
    virtual SharedPtr<ApplicationContext> applicationContext(const QString &name) = 0;
    virtual bool setApplicationContext(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QList<SharedPtr<ApplicationContext>> applicationContextList() = 0;

    // Queries about one AUT.
    virtual qint64 usedMemory(const SharedPtr<ApplicationContext> &context) = 0;
    virtual qint64 totalTime(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString environmentVariable(const SharedPtr<ApplicationContext> &context, const QString &name) = 0;
    virtual QString currentWorkingDirectory(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString hostForContext(const SharedPtr<ApplicationContext> &context) = 0;
    virtual quint16 portForContext(const SharedPtr<ApplicationContext> &context) = 0;
    virtual bool isRunning(const SharedPtr<ApplicationContext> &context) = 0;
    // True when the AUT did not answer within seconds.
    virtual bool isFrozen(const SharedPtr<ApplicationContext> &context, int seconds) = 0;
    virtual int processId(const SharedPtr<ApplicationContext> &context) = 0;

    // Sleeps while events keep flowing; scaled by the run's snooze factor.
    virtual void snooze(double seconds) = 0;

    // Object waits: null when the object did not appear in time, with the reason as the
    // Inspector's last error. A negative timeout waits without limit.
    virtual SharedPtr<Object> waitForObject(const SharedPtr<Object> &object, bool checkReady, int timeoutMs) = 0;
    virtual SharedPtr<Object> waitForObject(const QString &name, bool checkReady, int timeoutMs) = 0;
    virtual SharedPtr<Object> waitForObjectExists(const QString &name, bool checkReady, int timeoutMs) = 0;
    virtual SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container,
                                                const QString &itemText, int timeoutMs) = 0;
    virtual SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container, int row,
                                                int column, int timeoutMs) = 0;

    virtual QString readStdout(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString readStderr(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString osName(const SharedPtr<ApplicationContext> &context) = 0;
    virtual bool objectHasComponents(int objectId) = 0;
    virtual QStringList fetchObjectComponents(int objectId) = 0;

    // The test being run: its script path, the settings group, the device the launcher targets.
    virtual QString currentTestCase() = 0;
    virtual QString currentSettingsGroup() = 0;
    virtual QString currentDevice() = 0;

    virtual bool keyPress(const QString &key, bool release) = 0;
    virtual bool mousePress(const SharedPtr<Object> &object, int x, int y, int button, int modifiers, int clicks,
                            bool release, bool global) = 0;
    virtual QString highlightObject(const SharedPtr<Object> &object, int option) = 0;
    virtual void clearHighlight() = 0;

    // Records the screen of an AUT (null: the current one) into output, which the capture owns.
    virtual FunctionCallResult<QSharedPointer<BackgroundTask>> recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                            QIODevice *output) = 0;
    // After a failed check or a script error: attaches a picture of the current AUT's windows
    // to the test result, where the runner takes one. Nothing by default.
    virtual void attachFailureScreenshot(const LineInfo &location);
    // A recording of the test case that ended at stoppedAt after durationMs (the video's time 0
    // is its start, which reports use to find the moment of an entry). By default it is
    // attached to result at once; a runner that keeps only the videos of failing test cases
    // decides at the test case's end.
    virtual void addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                                    const LineInfo &location, const QDateTime &stoppedAt, int durationMs);
    // Dispatches what arrived on every connection.
    virtual void readDataFromSocket() = 0;
    virtual bool hasStdinData() = 0;

    virtual QString testCaseName() = 0;
    virtual QString testSuiteName() = 0;

    virtual void setImageLookupFixTarget(int target) = 0;
    virtual int imageLookupFixTarget() = 0;
    virtual bool loadObjectMap(const QString &fileName) = 0;
    virtual QString resultDirectory() = 0;
    virtual void setResultDirectory(const QString &directory) = 0;
    virtual void setObjectModelObserver(ObjectModelObserver *observer) = 0;
    virtual ObjectModelObserver *objectModelObserver() = 0;
    // Asks the AUT to write a real name in another naming scheme.
    virtual QString convertObjectName(int appId, const QString &name, int scheme) = 0;
    virtual bool applicationContextHasType(const SharedPtr<ApplicationContext> &context, const QString &typeName) = 0;

    // While held, the object models of AUTs that went away stay readable.
    virtual bool holdObjectModels() = 0;
    virtual bool releaseObjectModels() = 0;
    virtual QStringList tags() = 0;
    virtual std::vector<unsigned> scenarioIndices() = 0;
    virtual bool ideModeEnabled() = 0;

    // Extra server connections, by handle, and the file system and processes behind them.
    virtual int connectToPravikServer(const QString &host, int port, QString *error) = 0;
    virtual int connectToDefaultPravikServer(QString *error) = 0;
    virtual int closePravikServerConnection(int handle, QString *error) = 0;
    virtual QString getRemoteEnvironmentVariable(int handle, const QString &name, QString *error) = 0;
    virtual QString getRemoteOsName(int handle, QString *error) = 0;
    virtual QMap<QString, QVariant> executeCommand(int handle, const QList<QVariant> &command,
                                                   const QString &workingDirectory,
                                                   const QMap<QString, QVariant> &environment, int timeout,
                                                   bool mergeStandardError, bool detached,
                                                   const QString &standardInput, QString *error) = 0;
    virtual QStringList getRemoteDirectoryContent(int handle, const QString &path, bool wholeTree, QString *error) = 0;
    virtual QVariant getRemotePathProperty(int handle, const QString &path, const QString &property,
                                           QString *error) = 0;
    virtual bool remotePathExists(int handle, const QString &path, QString *error) = 0;
    virtual bool remoteRenamePath(int handle, const QString &oldPath, const QString &newPath, QString *error) = 0;
    virtual bool remoteCreatePath(int handle, const QString &path, bool withParents, QString *error) = 0;
    virtual bool remoteDeletePath(int handle, const QString &path, bool withContents, QString *error) = 0;
    virtual bool remoteCreateFile(int handle, const QString &path, const QString &text, const QString &encoding,
                                  QString *error) = 0;
    virtual bool remoteDeleteFile(int handle, const QString &path, QString *error) = 0;
    virtual bool remoteCopyPath(int handle, const QString &source, const QString &destination, bool replaceExisting,
                                QString *error) = 0;
    virtual bool remoteUploadFile(int handle, const QString &localPath, const QString &remotePath, QString *error) = 0;
    virtual bool remoteDownloadFile(int handle, const QString &remotePath, const QString &localPath,
                                    QString *error) = 0;

    virtual unsigned retryCount() = 0;
    virtual SharedPtr<Object> objectGlobalBounds(const SharedPtr<Object> &object) = 0;
    virtual TestResult *currentTestResult() = 0;
    // Rewrites the Inspector's last error so that it names the script's symbolic name.
    virtual void correctLookupErrorMsg(const QString &realName, const QString &functionName,
                                       QString &symbolicName) = 0;
    virtual bool isVideoCaptureEnabled() = 0;

    // Object map names for scripts (objectMap.symbolicName, objectMap.add). A runner without
    // an object map has no names and adds none.
    // The map's symbolic name for realName; empty when the map has none.
    virtual QString symbolicNameOf(const QString &realName);
    // Adds realName to the map under a new symbolic name (or finds the one it has) and
    // answers that name; empty with *error set when it cannot.
    virtual QString addToObjectMap(const QString &realName, QString *error);
};

} // namespace Pravik
