#pragma once

#include "logging/loggingexport.h"
#include "logging/writer.h"

#include <QFile>
#include <QMutex>

#include <cstdio>

namespace Pravik::Logging {

// Writes one formatted line per record to an already open C stream (standard error in the
// runner), flushing after each line so that nothing is lost when the process dies.
class PRAVIK_LOGGING_EXPORT ConsoleWriterBase : public Writer
{
public:
    explicit ConsoleWriterBase(FILE *stream);

protected:
    void writeLine(const QString &line);

private:
    QFile m_file;
    // Messages may come from any thread; whole lines must not interleave.
    QMutex m_mutex;
};

template<typename Formatter>
class ConsoleWriter : public ConsoleWriterBase
{
public:
    explicit ConsoleWriter(FILE *stream)
        : ConsoleWriterBase(stream)
    {
    }

    void write(const LogRecord &record) override { writeLine(Formatter::format(record)); }
};

} // namespace Pravik::Logging
