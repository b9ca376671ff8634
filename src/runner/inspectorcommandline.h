#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// One line of the inspector's standard input as its words. Words are split at blanks; a
// double quote starts a part that runs to the next double quote and keeps its blanks; a
// backslash escapes the next character (\\ \n \t \" \xHH \uHHHH). Empty words are dropped.
// An escape the syntax does not know is said as a warning in the Qt message log and its
// characters are kept as they were written, without the backslash.
PRAVIK_RUNNER_EXPORT QStringList parseInspectorCommandLine(const QString &line);

// text with backslash, line feed, tab and other unprintable characters written as the
// escapes the command line reads, so that one reply line stays one line and a name sent
// back in a command reads as it was written.
PRAVIK_RUNNER_EXPORT QString escapeInspectorText(const QString &text);

} // namespace Pravik
