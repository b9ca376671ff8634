/*
 * Routes Qt's log messages to the writers added to the single Logger and drops those that the
 * process-wide level suppresses. The constructor installs the handler; the destructor restores the
 * previous handler, deletes the writers and clears the instance.
 */
#include "logging/logger.h"

#include <QDateTime>

namespace Pravik {

namespace {
Logger *s_instance = nullptr;
int s_level = 0;
} // namespace

Logger::Logger()
{
    Q_ASSERT_X(!s_instance, "Logger", "There should be only one Logger instance");
    s_instance = this;
    m_previousHandler = qInstallMessageHandler(&Logger::handleMessage);
}

Logger::~Logger()
{
    qInstallMessageHandler(m_previousHandler);
    for (Logging::Writer *writer : m_writers)
        delete writer;
    m_writers.clear();
    s_instance = nullptr;
}

Logger *Logger::instance()
{
    return s_instance;
}

void Logger::addWriter(Logging::Writer *writer)
{
    m_writers.push_back(writer);
}

void Logger::setLevel(int level)
{
    s_level = level;
}

int Logger::level()
{
    return s_level;
}

// Level 0 passes everything; levels 1 to 3 drop info and any type numbered below the level; level
// 4 drops only debug. With Qt's numbering, level 2 drops debug, warning and info.
bool Logger::isSuppressed(int type)
{
    const int level = s_level;
    if (level == 0)
        return false;
    if (level >= 1 && level <= 3 && type == QtInfoMsg)
        return true;
    if (level == 4)
        return type == QtDebugMsg;
    return type < level;
}

void Logger::log(int type, const QString &category, const QString &message)
{
    if (isSuppressed(type))
        return;
    const Logging::LogRecord record{QDateTime::currentDateTime(), type, category, message};
    for (Logging::Writer *writer : m_writers)
        writer->write(record);
}

void Logger::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Messages that arrive while no Logger exists are dropped.
    if (!s_instance)
        return;
    s_instance->log(type, QString::fromLocal8Bit(context.category), text);
}

} // namespace Pravik
