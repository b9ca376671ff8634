/*
 * Registers the options that every runner mode shares and turns them into process settings. addTo
 * must run before parsing so that the parser fills the member strings. read takes each value from
 * the command line first, then from the PRAVIKRUNNER_* variables a parent runner left, and writes
 * chosen values back to the environment for child processes. A bad port or token file makes read
 * return 1 and leaves *process unchanged.
 */
#include "runner/globaloptions.h"

#include "runner/console.h"
#include "shared/accesstoken.h"
#include "shared/getopt.h"

namespace Pravik {

namespace {

QString normalisedSettingsGroup(const QString &group)
{
    // "Default" and an empty name both mean no group. Any other name becomes a path suffix:
    // "nightly" gives "/nightly".
    if (group.isEmpty() || group == QLatin1String("Default"))
        return QString();
    return QLatin1Char('/') + group;
}

// Reads a port from the option or the environment; false when it is no number in 1..65535.
bool parsePort(const QString &text, quint16 *port)
{
    // Only base 10 is accepted, so "0x50" fails; 0 and 65536 are out of range.
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

} // namespace

void GlobalOptions::addTo(GetOpt &parser)
{
    parser.addOption('d', QStringLiteral("debugLog"), &m_debugLog);
    parser.addOption('g', QStringLiteral("settingsGroup"), &m_settingsGroup);
    parser.addOption('h', QStringLiteral("host"), &m_host);
    parser.addOption('p', QStringLiteral("port"), &m_port);
    parser.addOption(QStringLiteral("tokenfile"), &m_tokenFile);
}

int GlobalOptions::read(const GetOpt &parser, ProcessSettings *process) const
{
    // The settings are built in a local object, so an early return leaves *process unchanged.
    ProcessSettings settings;
    settings.settingsGroup = normalisedSettingsGroup(m_settingsGroup);

    if (parser.isSet(QStringLiteral("host"))) {
        settings.serverHost = m_host;
        // A host given on the command line is exported, so a runner started from this one inherits
        // it.
        qputenv("PRAVIKRUNNER_HOST", m_host.toLocal8Bit());
    } else {
        // Without an option or an inherited host, serverHost stays empty and only the environment
        // gets the loopback address.
        const QString inherited = QString::fromLocal8Bit(qgetenv("PRAVIKRUNNER_HOST"));
        if (!inherited.isEmpty())
            settings.serverHost = inherited;
        else
            qputenv("PRAVIKRUNNER_HOST", "127.0.0.1");
    }

    if (parser.isSet(QStringLiteral("port"))) {
        if (!parsePort(m_port, &settings.serverPort)) {
            Console::printError(QStringLiteral("Port out of bounds"));
            return 1;
        }
        qputenv("PRAVIKRUNNER_PORT", m_port.toLocal8Bit());
    } else {
        const QString inherited = QString::fromLocal8Bit(qgetenv("PRAVIKRUNNER_PORT"));
        if (!inherited.isEmpty()) {
            if (!parsePort(inherited, &settings.serverPort)) {
                Console::printError(QStringLiteral("Port out of bounds"));
                return 1;
            }
        } else {
            // The default port goes only to the environment; serverPort is left untouched.
            qputenv("PRAVIKRUNNER_PORT", QByteArray::number(DefaultServerPort));
        }
    }

    // The token itself never stands on a command line, where every user's ps would show it.
    if (parser.isSet(QStringLiteral("tokenfile"))) {
        QByteArray token;
        QString error;
        if (!AccessToken::readFile(m_tokenFile, &token, &error)) {
            Console::printError(error);
            return 1;
        }
        // Given for the server this run uses: a file left for its port does not override it.
        AccessToken::holdForServer(token, settings.port());
    }

    if (parser.isSet(QStringLiteral("debugLog"))) {
        settings.debugLogOptions = m_debugLog;
        qputenv("PRAVIKRUNNER_DEBUGLOG", m_debugLog.toLocal8Bit());
    } else {
        // An inherited value is used but not written again, because it already stands in the
        // environment.
        const QString inherited = QString::fromLocal8Bit(qgetenv("PRAVIKRUNNER_DEBUGLOG"));
        if (!inherited.isEmpty())
            settings.debugLogOptions = inherited;
    }
    *process = settings;
    return 0;
}

} // namespace Pravik
