#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Pravik::Spy {

// What pravikspy runs: a server of its own unless one is named, and the runner's command
// line for the inspector.
class SpyLauncher
{
public:
    struct Options
    {
        QString host;
        QString port; // empty: start a server of our own
        QString attach;
        QStringList aut;
        QString binDirectory;
    };

    ~SpyLauncher();

    // Parses pravikspy's arguments; false with error set on a bad command line.
    static bool parse(const QStringList &arguments, Options *options, QString *error);

    // Starts the server when needed; false with error set when it cannot.
    bool prepare(Options *options, QString *error);
    static QStringList runnerArguments(const Options &options);

private:
    QTemporaryDir m_directory;
    QProcess m_server;
};

} // namespace Pravik::Spy
