// pravikstartaut [--host ADDRESS] --port N program [arguments...]
// Starts a program with the hook preloaded and listening on ADDRESS:N (127.0.0.1 by
// default), so that a test can attach to it later (an attachable AUT). The program
// replaces this process: its process id, exit status and signals are the program's own.
// Only a server that proves it holds the user's attach key ($PRAVIK_ATTACH_TOKEN, else
// attach.key in the settings folder) gets in.

#include "shared/accesstoken.h"
#include "shared/hookpreload.h"
#include "shared/hookvariables.h"
#include "shared/installationprefix.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace Pravik;

namespace {

int usage(const char *problem)
{
    if (problem)
        std::fprintf(stderr, "pravikstartaut: %s\n", problem);
    std::fprintf(stderr, "Usage: pravikstartaut [--host ADDRESS] --port N program [arguments...]\n"
                         "Starts program with the Pravik hook listening on ADDRESS:N (default 127.0.0.1),\n"
                         "so that a test can attach to it. Only a server holding the attach key gets in:\n"
                         "$PRAVIK_ATTACH_TOKEN, else attach.key in the Pravik settings folder (made when missing).\n");
    return problem ? 2 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QByteArray host("127.0.0.1");
    long port = 0;
    int index = 1;
    for (; index < argc; ++index) {
        const char *argument = argv[index];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            return usage(nullptr);
        if (std::strcmp(argument, "--port") == 0 || std::strcmp(argument, "--host") == 0) {
            if (index + 1 >= argc)
                return usage("a value is missing after an option");
            const char *value = argv[++index];
            if (argument[2] == 'h') {
                host = value;
                continue;
            }
            char *end = nullptr;
            port = std::strtol(value, &end, 10);
            if (!end || *end != '\0' || port < 1 || port > 65535)
                return usage("the port must be a number from 1 to 65535");
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            ++index;
            break;
        }
        if (argument[0] == '-')
            return usage("unknown option");
        break;
    }
    if (port == 0)
        return usage("--port is required");
    if (index >= argc)
        return usage("no program to start");

    const QString hook = Pravik::hookBootstrapPath(Pravik::installationPrefix());
    if (!QFileInfo(hook).isFile()) {
        std::fprintf(stderr, "pravikstartaut: the hook library is missing: %s\n", qPrintable(hook));
        return 1;
    }
    QByteArray attachKey;
    QString error;
    if (!Pravik::AccessToken::attachKey(&attachKey, &error)) {
        std::fprintf(stderr, "pravikstartaut: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray hookPath = QFile::encodeName(hook);
    qputenv("LD_PRELOAD", QFile::encodeName(Pravik::hookPreload(hook, QFile::decodeName(qgetenv(HookVariable::AutPreload)),
                                                                QFile::decodeName(qgetenv("LD_PRELOAD")))));
    qputenv(HookVariable::HookLibrary, hookPath);
    qputenv(HookVariable::AttachPort, QByteArray::number(qlonglong(port)));
    qputenv(HookVariable::AttachHost, host);
    qputenv(HookVariable::AttachToken, attachKey);
    // Connection variables of an outer test run would make the hook connect instead.
    qunsetenv(HookVariable::ServerHost);
    qunsetenv(HookVariable::ServerPort);
    qunsetenv(HookVariable::ApplicationId);
    qunsetenv(HookVariable::ApplicationToken);

    ::execvp(argv[index], argv + index);
    std::fprintf(stderr, "pravikstartaut: cannot start %s: %s\n", argv[index], std::strerror(errno));
    return 127;
}
