#pragma once

#include "server/serverexport.h"
#include "shared/startcodes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Pravik {

struct PRAVIK_SERVER_EXPORT ServerOptions
{
    QString host;
    quint16 port = DefaultServerPort;
    bool local = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    QString listenFile;
    // A folder that belongs to the run whose runner started this server.
    QString runDirectory;
    QString settingsFile;

    // The tokens after the program name; false with the reason when they make no sense.
    static bool parse(const QStringList &tokens, ServerOptions *options, QString *error);
    static QString usage();
};

// Writes "host:port\n" and the token's line into path with one write(), so that a reader
// polling the file sees either nothing or both lines. The launcher keeps the file open, so it
// is written in place rather than replaced; a file that other users may read is refused.
PRAVIK_SERVER_EXPORT bool writeListenFile(const QString &path, const QString &host, quint16 port, const QByteArray &token,
                                          QString *error);

} // namespace Pravik
