#include "logging/consolewriter.h"

#include <QMutexLocker>

namespace Pravik::Logging {

ConsoleWriterBase::ConsoleWriterBase(FILE *stream)
{
    // The stream stays the caller's: the file does not close it.
    m_file.open(stream, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::DontCloseHandle);
}

void ConsoleWriterBase::writeLine(const QString &line)
{
    QMutexLocker locker(&m_mutex);
    if (!m_file.isOpen())
        return;
    m_file.write(line.toLocal8Bit());
    m_file.write("\n", 1);
    m_file.flush();
}

} // namespace Pravik::Logging
