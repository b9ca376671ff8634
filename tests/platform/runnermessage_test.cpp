/*
 * Checks parseRunnerMessage, which turns one text line into a RunnerMessage kind and pid, against
 * a table of lines. Every rejected line must give Invalid with pid 0. A second test checks that
 * formatRunnerMessage's text for each valid kind parses back to the same kind and pid.
 */
#include "platform/runnermessage.h"

#include <gtest/gtest.h>

namespace Pravik::Platform {
namespace {

// name becomes the gtest name suffix, so it must be unique and usable as an identifier.
struct ParseCase
{
    const char *name;
    const char *line;
    RunnerMessage::Kind kind;
    qint64 processId;
};

class RunnerMessageParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(RunnerMessageParseTest, ParsesLine)
{
    const ParseCase &testCase = GetParam();
    const RunnerMessage message = parseRunnerMessage(testCase.line);
    EXPECT_EQ(message.kind, testCase.kind);
    EXPECT_EQ(message.processId, testCase.processId);
}

// The table shows the rules. Surrounding blanks and a trailing \r are ignored, and keywords match
// exactly and case-sensitively. Only BREAK_DEBUGGER takes an argument: exactly one positive
// decimal pid without a sign. "99999999999999999999" is beyond the qint64 range, so it is rejected
// rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunnerMessageParseTest,
    ::testing::Values(ParseCase{"Exit", "PRAVIK_EXIT_RUNNER", RunnerMessage::ExitRunner, 0},
                      ParseCase{"CleanExit", "PRAVIK_CLEAN_EXIT_RUNNER", RunnerMessage::CleanExitRunner, 0},
                      ParseCase{"EndRecording", "PRAVIK_END_RECORDING", RunnerMessage::EndRecording, 0},
                      ParseCase{"Break", "PRAVIK_BREAK_DEBUGGER 4711", RunnerMessage::BreakDebugger, 4711},
                      ParseCase{"CarriageReturnAndBlanks", "  PRAVIK_EXIT_RUNNER \r", RunnerMessage::ExitRunner, 0},
                      ParseCase{"Empty", "", RunnerMessage::Invalid, 0},
                      ParseCase{"LowerCase", "pravik_exit_runner", RunnerMessage::Invalid, 0},
                      ParseCase{"Prefix", "PRAVIK_EXIT", RunnerMessage::Invalid, 0},
                      ParseCase{"ExitWithArgument", "PRAVIK_EXIT_RUNNER 12", RunnerMessage::Invalid, 0},
                      ParseCase{"BreakWithoutPid", "PRAVIK_BREAK_DEBUGGER", RunnerMessage::Invalid, 0},
                      ParseCase{"BreakWithZeroPid", "PRAVIK_BREAK_DEBUGGER 0", RunnerMessage::Invalid, 0},
                      ParseCase{"BreakWithSignedPid", "PRAVIK_BREAK_DEBUGGER +12", RunnerMessage::Invalid, 0},
                      ParseCase{"BreakWithWord", "PRAVIK_BREAK_DEBUGGER me", RunnerMessage::Invalid, 0},
                      ParseCase{"BreakWithTwoPids", "PRAVIK_BREAK_DEBUGGER 1 2", RunnerMessage::Invalid, 0},
                      ParseCase{"BreakWithHugePid", "PRAVIK_BREAK_DEBUGGER 99999999999999999999",
                                RunnerMessage::Invalid, 0}),
    [](const ::testing::TestParamInfo<ParseCase> &param) { return std::string(param.param.name); });

TEST(RunnerMessageTest, FormattedMessagesParseBack)
{
    for (const RunnerMessage::Kind kind : {RunnerMessage::ExitRunner, RunnerMessage::CleanExitRunner,
                                           RunnerMessage::BreakDebugger, RunnerMessage::EndRecording}) {
        RunnerMessage message;
        message.kind = kind;
        // Only BreakDebugger carries a pid; the other kinds use 0, as the parser returns for them.
        message.processId = kind == RunnerMessage::BreakDebugger ? 321 : 0;
        const RunnerMessage parsed = parseRunnerMessage(formatRunnerMessage(message));
        EXPECT_EQ(parsed.kind, kind);
        EXPECT_EQ(parsed.processId, message.processId);
    }
    // A default-constructed message formats to empty text.
    EXPECT_TRUE(formatRunnerMessage(RunnerMessage()).isEmpty());
}

} // namespace
} // namespace Pravik::Platform
