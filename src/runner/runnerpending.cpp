// Script operations whose machinery (remote files, recording, video) is not part of this
// build yet. Each says so at run time and answers the neutral failure value; none pretends to have done its work.

#include "runner/runner.h"

#include "objectmodel/eventdata.h"

#include <QDebug>

namespace Pravik {

namespace {

void notAvailable(const char *operation, QString *error = nullptr)
{
    const QString text = QStringLiteral("%1 is not available yet").arg(QLatin1String(operation));
    qWarning().noquote() << "Runner:" << text;
    if (error)
        *error = text;
}

} // namespace

void Runner::recordEvent(const EventData &)
{
    notAvailable("recordEvent");
}

qint64 Runner::usedMemory(const SharedPtr<ApplicationContext> &)
{
    notAvailable("usedMemory");
    return -1;
}

qint64 Runner::totalTime(const SharedPtr<ApplicationContext> &)
{
    notAvailable("totalTime");
    return -1;
}

QString Runner::environmentVariable(const SharedPtr<ApplicationContext> &, const QString &)
{
    notAvailable("environmentVariable");
    return QString();
}

QString Runner::currentWorkingDirectory(const SharedPtr<ApplicationContext> &)
{
    notAvailable("currentWorkingDirectory");
    return QString();
}

QString Runner::hostForContext(const SharedPtr<ApplicationContext> &)
{
    notAvailable("hostForContext");
    return QString();
}

quint16 Runner::portForContext(const SharedPtr<ApplicationContext> &)
{
    notAvailable("portForContext");
    return 0;
}

int Runner::processId(const SharedPtr<ApplicationContext> &)
{
    notAvailable("processId");
    return -1;
}

QString Runner::readStdout(const SharedPtr<ApplicationContext> &)
{
    notAvailable("readStdout");
    return QString();
}

QString Runner::readStderr(const SharedPtr<ApplicationContext> &)
{
    notAvailable("readStderr");
    return QString();
}

QString Runner::osName(const SharedPtr<ApplicationContext> &)
{
    notAvailable("osName");
    return QString();
}

bool Runner::keyPress(const QString &, bool)
{
    notAvailable("keyPress");
    return false;
}

bool Runner::mousePress(const SharedPtr<Object> &, int, int, int, int, int, bool, bool)
{
    notAvailable("mousePress");
    return false;
}

bool Runner::hasStdinData()
{
    notAvailable("hasStdinData");
    return false;
}

bool Runner::applicationContextHasType(const SharedPtr<ApplicationContext> &, const QString &)
{
    notAvailable("applicationContextHasType");
    return false;
}

int Runner::connectToPravikServer(const QString &, int, QString *error)
{
    notAvailable("connectToPravikServer", error);
    return -1;
}

int Runner::connectToDefaultPravikServer(QString *error)
{
    notAvailable("connectToDefaultPravikServer", error);
    return -1;
}

int Runner::closePravikServerConnection(int, QString *error)
{
    notAvailable("closePravikServerConnection", error);
    return -1;
}

QString Runner::getRemoteEnvironmentVariable(int, const QString &, QString *error)
{
    notAvailable("getRemoteEnvironmentVariable", error);
    return QString();
}

QString Runner::getRemoteOsName(int, QString *error)
{
    notAvailable("getRemoteOsName", error);
    return QString();
}

QMap<QString, QVariant> Runner::executeCommand(int, const QList<QVariant> &, const QString &,
                                               const QMap<QString, QVariant> &, int, bool, bool, const QString &,
                                               QString *error)
{
    notAvailable("executeCommand", error);
    return QMap<QString, QVariant>();
}

QStringList Runner::getRemoteDirectoryContent(int, const QString &, bool, QString *error)
{
    notAvailable("getRemoteDirectoryContent", error);
    return QStringList();
}

QVariant Runner::getRemotePathProperty(int, const QString &, const QString &, QString *error)
{
    notAvailable("getRemotePathProperty", error);
    return QVariant();
}

bool Runner::remotePathExists(int, const QString &, QString *error)
{
    notAvailable("remotePathExists", error);
    return false;
}

bool Runner::remoteRenamePath(int, const QString &, const QString &, QString *error)
{
    notAvailable("remoteRenamePath", error);
    return false;
}

bool Runner::remoteCreatePath(int, const QString &, bool, QString *error)
{
    notAvailable("remoteCreatePath", error);
    return false;
}

bool Runner::remoteDeletePath(int, const QString &, bool, QString *error)
{
    notAvailable("remoteDeletePath", error);
    return false;
}

bool Runner::remoteCreateFile(int, const QString &, const QString &, const QString &, QString *error)
{
    notAvailable("remoteCreateFile", error);
    return false;
}

bool Runner::remoteDeleteFile(int, const QString &, QString *error)
{
    notAvailable("remoteDeleteFile", error);
    return false;
}

bool Runner::remoteCopyPath(int, const QString &, const QString &, bool, QString *error)
{
    notAvailable("remoteCopyPath", error);
    return false;
}

bool Runner::remoteUploadFile(int, const QString &, const QString &, QString *error)
{
    notAvailable("remoteUploadFile", error);
    return false;
}

bool Runner::remoteDownloadFile(int, const QString &, const QString &, QString *error)
{
    notAvailable("remoteDownloadFile", error);
    return false;
}

TestResult *Runner::currentTestResult()
{
    return m_testResult;
}

} // namespace Pravik
