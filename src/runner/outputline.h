#pragma once

#include <QString>

#include <cstdio>

namespace Pravik {

// Writes text and a line feed to stream (standard output or error) and flushes it, so that a
// reader on the other end of a pipe sees each line as it is written.
void writeOutputLine(FILE *stream, const QString &text);

} // namespace Pravik
