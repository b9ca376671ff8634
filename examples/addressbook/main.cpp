#include "addressbook/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Test-only faults, so that a test tool's own tests can watch an application crash or hang
// at a moment the test chooses: ADDRESSBOOK_CRASH_ON=<action> makes triggering the menu
// action with that objectName raise SIGSEGV, ADDRESSBOOK_HANG_ON=<action> blocks the GUI
// thread for good (until a signal ends the process). Unset, nothing changes.
void installTestFaults(const QWidget &window)
{
    const QString crashOn = qEnvironmentVariable("ADDRESSBOOK_CRASH_ON");
    const QString hangOn = qEnvironmentVariable("ADDRESSBOOK_HANG_ON");
    for (QAction *action : window.findChildren<QAction *>()) {
        if (!crashOn.isEmpty() && action->objectName() == crashOn)
            QObject::connect(action, &QAction::triggered, [] { std::raise(SIGSEGV); });
        if (!hangOn.isEmpty() && action->objectName() == hangOn)
            QObject::connect(action, &QAction::triggered, [] {
                for (;;)
                    pause();
            });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("addressbook"));
    QApplication::setApplicationDisplayName(QStringLiteral("Address Book"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A small address book: the sample application of Pravik."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("An address book (.json) to open."),
                                 QStringLiteral("[file]"));
    parser.process(application);
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "addressbook: give at most one file\n");
        return 1;
    }

    AddressBook::MainWindow window;
    if (!parser.positionalArguments().isEmpty()) {
        QString error;
        if (!window.openFile(parser.positionalArguments().constFirst(), &error)) {
            std::fprintf(stderr, "addressbook: %s\n", qPrintable(error));
            return 1;
        }
    }
    installTestFaults(window);
    window.show();
    return application.exec();
}
