// pravikspy [--host HOST --port PORT] (APPLICATION [ARGUMENTS...] | --attach NAME)
// The inspector window for one application: starts it (through a server of its own unless
// one is named) under "pravikrunner --inspect" and shows its objects.

#include "spy/inspectorclient.h"
#include "spy/spylauncher.h"
#include "spy/spywindow.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    using namespace Pravik::Spy;

    SpyLauncher::Options options;
    options.binDirectory = QCoreApplication::applicationDirPath();
    QString error;
    if (!SpyLauncher::parse(QCoreApplication::arguments().mid(1), &options, &error)) {
        std::fprintf(stderr, "pravikspy: %s\nUsage: pravikspy [--host HOST --port PORT] (APPLICATION [ARGUMENTS...] | --attach NAME)\n",
                     qPrintable(error));
        return 2;
    }
    SpyLauncher launcher;
    if (!launcher.prepare(&options, &error)) {
        std::fprintf(stderr, "pravikspy: %s\n", qPrintable(error));
        return 1;
    }
    InspectorClient client;
    SpyWindow window(&client);
    client.start(QDir(options.binDirectory).filePath(QStringLiteral("pravikrunner")), SpyLauncher::runnerArguments(options));
    window.resize(1000, 700);
    window.show();
    return QApplication::exec();
}
