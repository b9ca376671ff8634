#pragma once

#include <QString>

namespace Pravik::ReportText {

// Replaces what XML 1.0 cannot carry at all (control characters, lone surrogates) by
// U+FFFD, so that any text a test produced still gives a well-formed document.
QString xmlSafe(const QString &text);

// One line for a terminal: line breaks become " | ", other control characters (which
// could steer the terminal) are shown as \xNN.
QString terminalLine(const QString &text);

} // namespace Pravik::ReportText
