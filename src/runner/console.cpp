#include "runner/console.h"

#include <QTextStream>

#include <cstdio>

namespace Pravik::Console {

// Writes messages to standard error and text to standard output. Each call uses a fresh
// QTextStream and flushes it before returning.
void printError(const QString &message)
{
    QTextStream err(stderr);
    err << "pravikrunner: " << message << '\n';
    err.flush();
}

void printOutput(const QString &text)
{
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    out << text;
    out.flush();
}

} // namespace Pravik::Console
