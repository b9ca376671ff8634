#include "addressbook/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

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
    window.show();
    return application.exec();
}
