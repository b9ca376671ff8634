#pragma once

#include "logging/loggingexport.h"
#include "logging/writer.h"

#include <QtGlobal>

#include <vector>

namespace Pravik {

// The process-wide sink of Qt's messages: it replaces the Qt message handler while it
// exists, drops messages below the minimum level and hands the rest to its writers.
class PRAVIK_LOGGING_EXPORT Logger
{
public:
    Logger();
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    static Logger *instance();

    // Takes ownership.
    void addWriter(Logging::Writer *writer);

    static void setLevel(int level);
    static int level();
    // Level 0 keeps everything; 1..3 drop info and every type below the level; 4 drops
    // debug only; any other level drops every type below it.
    static bool isSuppressed(int type);

    void log(int type, const QString &category, const QString &message);

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);

    std::vector<Logging::Writer *> m_writers;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace Pravik
