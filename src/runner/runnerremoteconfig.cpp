// The configuration run: the server owns its settings, so the runner only passes the action
// on and reports the answers that are meant for the user.

#include "runner/runner.h"

#include "ipc/ipc.h"
#include "runner/console.h"
#include "runner/eventloopquit.h"
#include "runner/runnersocket.h"

#include <QVariantMap>

#include <cstdio>

namespace Pravik {

namespace {

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

} // namespace

void Runner::processRemoteConfig()
{
    ArgumentList args;
    for (const QString &argument : qAsConst(m_configurationArguments))
        args << argument;
    const FunctionCallResult<ArgumentList> reply =
        m_connections.defaultSocket()->ipc()->callFunc(AsyncIPC::InvalidAddress, QStringLiteral("config"), args);
    if (m_tearingDown)
        return;

    int exitCode = 0;
    const QString action = m_configurationArguments.value(0);
    if (reply.failed()) {
        // A refused action (unknown name, wrong argument count) is the user's to fix.
        Console::printError(reply.errorText());
        exitCode = 1;
    } else {
        const QVariantMap answer = reply.value().toVariantList().value(0).toMap();
        const bool isError = answer.value(QStringLiteral("isError")).toBool();
        if (action == QLatin1String("isBrowserExtensionAvailable")) {
            if (isError) {
                printLine(stderr, answer.value(QStringLiteral("errorMessage")).toString());
                exitCode = 1;
            } else if (answer.value(QStringLiteral("isAvailable")).toBool()) {
                printLine(stdout, QStringLiteral("Extension is available."));
            } else {
                printLine(stdout, QStringLiteral("Extension is not available: ") +
                                      answer.value(QStringLiteral("availabilityMessage")).toString());
            }
        } else if (action == QLatin1String("installBrowserExtension")) {
            if (isError) {
                printLine(stderr, answer.value(QStringLiteral("errorMessage")).toString());
                exitCode = 1;
            } else {
                printLine(stdout, QStringLiteral("Extension installed."));
            }
        }
    }
    m_tearingDown = true;
    quitEventLoop(exitCode);
}

} // namespace Pravik
