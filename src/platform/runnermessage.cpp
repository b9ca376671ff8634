/*
 * Converts between the text lines of the runner's message socket and RunnerMessage values. Parsing
 * and formatting both read one table of names, so each kind has the same spelling in both
 * directions.
 */
#include "platform/runnermessage.h"

#include <QList>

namespace Pravik::Platform {

namespace {

struct Name
{
    RunnerMessage::Kind kind;
    const char *text;
};

// Invalid has no entry here, so no word parses to it and formatting it gives an empty array.
const Name s_names[] = {
    {RunnerMessage::ExitRunner, "PRAVIK_EXIT_RUNNER"},
    {RunnerMessage::CleanExitRunner, "PRAVIK_CLEAN_EXIT_RUNNER"},
    {RunnerMessage::BreakDebugger, "PRAVIK_BREAK_DEBUGGER"},
    {RunnerMessage::EndRecording, "PRAVIK_END_RECORDING"},
};

} // namespace

RunnerMessage parseRunnerMessage(const QByteArray &line)
{
    // simplified() trims both ends (a final CR too) and turns each run of inner blanks into one
    // space, so "  PRAVIK_EXIT_RUNNER\r" becomes the single word PRAVIK_EXIT_RUNNER.
    const QList<QByteArray> words = line.simplified().split(' ');
    RunnerMessage message;
    for (const Name &name : s_names) {
        if (words.first() == name.text)
            message.kind = name.kind;
    }
    if (message.kind == RunnerMessage::BreakDebugger) {
        bool ok = false;
        // With any word count but two, ok stays false and the request is rejected before
        // words.at(1) is read; "PRAVIK_BREAK_DEBUGGER +4711" converts, but fails the digit check.
        message.processId = words.size() == 2 ? words.at(1).toLongLong(&ok) : 0;
        // toLongLong takes a sign; a pid is plain digits.
        if (!ok || message.processId <= 0 || !QChar(words.at(1).at(0)).isDigit())
            return RunnerMessage();
    } else if (words.size() != 1) {
        return RunnerMessage();
    }
    return message;
}

QByteArray formatRunnerMessage(const RunnerMessage &message)
{
    for (const Name &name : s_names) {
        if (name.kind != message.kind)
            continue;
        if (message.kind == RunnerMessage::BreakDebugger)
            return QByteArray(name.text) + ' ' + QByteArray::number(message.processId);
        return QByteArray(name.text);
    }
    return QByteArray();
}

} // namespace Pravik::Platform
