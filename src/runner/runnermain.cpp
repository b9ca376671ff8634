#include "runner/runnermain.h"

#include "logging/categoryformatter.h"
#include "logging/consolewriter.h"
#include "logging/logger.h"
#include "platform/crashhandlers.h"
#include "runner/appinspector.h"
#include "runner/console.h"
#include "runner/configurationmodes.h"
#include "runner/interactivemodes.h"
#include "runner/querymodes.h"
#include "runner/runner.h"
#include "runner/testmodes.h"
#include "runner/usage.h"
#include "shared/accesstoken.h"
#include "shared/getopt.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(startupTrace, "pravik.runner.startup")

using ModeDriver = int (*)(const QStringList &arguments);

struct Mode
{
    const char *name;
    ModeDriver driver; // null: not built into this version yet
};

// The mode switches, registered after the global options. Parsing stops at the first one,
// so everything after it belongs to that mode.
const Mode s_modes[] = {
    {"capabilities", &runCapabilitiesMode},
    {"config", &runConfigMode},
    {"help", &runHelpMode},
    {"info", &runInfoMode},
    {"inspect", &runInspectMode},
    {"merge-reports", &runMergeReportsMode},
    {"record", &runRecordMode},
    {"scriptLanguages", &runScriptLanguagesMode},
    {"startapp", &runStartAppMode},
    {"testcase", &runTestCaseMode},
    {"testsuite", &runTestSuiteMode},
    {"toolsVersion", &runToolsVersionMode},
    {"version", &runVersionMode},
};
constexpr int s_modeCount = sizeof(s_modes) / sizeof(s_modes[0]);

// Installs the crash handlers for the lifetime of runnerMain unless the user turned them off.
class CrashHandlerScope
{
public:
    CrashHandlerScope()
    {
        const QByteArray setting = qgetenv("PRAVIK_NO_CRASHHANDLER");
        m_installed = setting.isEmpty() || setting == "0";
        if (m_installed)
            Platform::installCrashHandlers();
    }
    ~CrashHandlerScope()
    {
        if (m_installed)
            Platform::removeCrashHandlers();
    }
    CrashHandlerScope(const CrashHandlerScope &) = delete;
    CrashHandlerScope &operator=(const CrashHandlerScope &) = delete;

private:
    bool m_installed = false;
};

QString normalisedSettingsGroup(const QString &group)
{
    if (group.isEmpty() || group == QLatin1String("Default"))
        return QString();
    return QLatin1Char('/') + group;
}

// Reads a port from the option or the environment; false when it is no number in 1..65535.
bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

// Fixes server host, port, token, settings group and debug-log options for this process and,
// through the environment, for every process it starts. Returns 0 or the exit code.
int applyGlobalOptions(const QString &settingsGroup, const QString &host, const QString &port,
                       const QString &tokenFile, const QString &debugLog, const GetOpt &parser)
{
    Runner::setSettingsGroup(normalisedSettingsGroup(settingsGroup));

    if (parser.isSet(QStringLiteral("host"))) {
        Runner::setServerHost(host);
        qputenv("PRAVIKRUNNER_HOST", host.toLocal8Bit());
    } else {
        const QString inherited = QString::fromLocal8Bit(qgetenv("PRAVIKRUNNER_HOST"));
        if (!inherited.isEmpty())
            Runner::setServerHost(inherited);
        else
            qputenv("PRAVIKRUNNER_HOST", "127.0.0.1");
    }

    quint16 portNumber = 0;
    if (parser.isSet(QStringLiteral("port"))) {
        if (!parsePort(port, &portNumber)) {
            Console::printError(QStringLiteral("Port out of bounds"));
            return 1;
        }
        Runner::setServerPort(portNumber);
        qputenv("PRAVIKRUNNER_PORT", port.toLocal8Bit());
    } else {
        const QString inherited = QString::fromLocal8Bit(qgetenv("PRAVIKRUNNER_PORT"));
        if (!inherited.isEmpty()) {
            if (!parsePort(inherited, &portNumber)) {
                Console::printError(QStringLiteral("Port out of bounds"));
                return 1;
            }
            Runner::setServerPort(portNumber);
        } else {
            qputenv("PRAVIKRUNNER_PORT", QByteArray::number(DefaultServerPort));
        }
    }

    // The token itself never stands on a command line, where every user's ps would show it.
    if (parser.isSet(QStringLiteral("tokenfile"))) {
        QByteArray token;
        QString error;
        if (!AccessToken::readFile(tokenFile, &token, &error)) {
            Console::printError(error);
            return 1;
        }
        qputenv(AccessToken::ServerTokenVariable, token);
    }

    if (parser.isSet(QStringLiteral("debugLog"))) {
        Runner::setDebugLogOptions(debugLog);
        qputenv("PRAVIKRUNNER_DEBUGLOG", debugLog.toLocal8Bit());
    } else {
        const QString inherited = QString::fromLocal8Bit(qgetenv("PRAVIKRUNNER_DEBUGLOG"));
        if (!inherited.isEmpty())
            Runner::setDebugLogOptions(inherited);
    }
    return 0;
}

int dispatch(const GetOpt &parser, const bool (&seen)[s_modeCount])
{
    for (int i = 0; i < s_modeCount; ++i) {
        if (!seen[i])
            continue;
        const Mode &mode = s_modes[i];
        if (!mode.driver) {
            Console::printError(QStringLiteral("--%1 is not available yet").arg(QLatin1String(mode.name)));
            return -1;
        }
        return mode.driver(parser.remainingArguments());
    }
    Console::printError(QStringLiteral("Unknown mode"));
    Console::printOutput(usageText());
    return -1;
}

} // namespace

} // namespace Pravik

int runnerMain(int argc, char **argv)
{
    using namespace Pravik;

    const CrashHandlerScope crashHandlers;
    // Under a file size limit (ulimit -f) a report that grows past it would end the process
    // without a word; ignored, the write fails with EFBIG, which the run reports.
    std::signal(SIGXFSZ, SIG_IGN);
    Logger logger;
    int appArgc = argc;
    QCoreApplication app(appArgc, argv);
    Logger::setLevel(QtWarningMsg);
    logger.addWriter(new Logging::ConsoleWriter<Logging::CategoryFormatter>(stderr));

    GetOpt parser(argc, argv);
    qCDebug(startupTrace, "Runner started with commandline arguments: %s",
            qUtf8Printable(QCoreApplication::arguments().mid(1).join(QLatin1Char(' '))));

    QString debugLog;
    QString settingsGroup;
    QString host;
    QString port;
    parser.addOption('d', QStringLiteral("debugLog"), &debugLog);
    parser.addOption('g', QStringLiteral("settingsGroup"), &settingsGroup);
    parser.addOption('h', QStringLiteral("host"), &host);
    parser.addOption('p', QStringLiteral("port"), &port);
    QString tokenFile;
    parser.addOption(QStringLiteral("tokenfile"), &tokenFile);
    bool seen[s_modeCount] = {};
    for (int i = 0; i < s_modeCount; ++i)
        parser.addSwitch(QLatin1String(s_modes[i].name), &seen[i]);

    if (!parser.parse(true))
        return -1;

    if (const int code = applyGlobalOptions(settingsGroup, host, port, tokenFile, debugLog, parser))
        return code;

    return dispatch(parser, seen);
}
