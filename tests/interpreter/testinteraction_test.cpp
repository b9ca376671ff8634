/*
 * Tests TestInteraction::ask, which writes a question ending in "[y/n] " to an output device and
 * reads answers line by line from an input device. Unusable answers make it ask again, up to three
 * times in all. A static flag decides whether the overload without devices asks at all. Each
 * parameter row gives the input text, the expected answer and how often the prompt must appear.
 */
#include "interpreter/testinteraction.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

struct AnswerCase
{
    const char *name;
    const char *input;
    TestInteraction::Answer expected;
    int prompts;
};

class TestInteractionTest : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(TestInteractionTest, ReadsTheAnswer)
{
    QByteArray inputText(GetParam().input);
    QBuffer input(&inputText);
    QByteArray outputText;
    QBuffer output(&outputText);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    EXPECT_EQ(TestInteraction::ask("Accept 'Save' as passed?", input, output), GetParam().expected);
    // Counting prompts shows the retries: "maybe" and the empty line are each asked again, so
    // three prompts come before the "y".
    EXPECT_EQ(outputText.count("Accept 'Save' as passed? [y/n] "), GetParam().prompts) << outputText.toStdString();
}

// Case and surrounding blanks, a carriage return included, are ignored. After three unusable
// answers the fourth line is never read and the answer is No, and empty input gives No after one
// prompt.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestInteractionTest,
    ::testing::Values(AnswerCase{"Yes", "y\n", TestInteraction::Answer::Yes, 1},
                      AnswerCase{"YesWordWithBlanks", "  YES \r\n", TestInteraction::Answer::Yes, 1},
                      AnswerCase{"No", "no\n", TestInteraction::Answer::No, 1},
                      AnswerCase{"RepeatsUntilAnswered", "maybe\n\ny\n", TestInteraction::Answer::Yes, 3},
                      AnswerCase{"GivesUpAsNo", "a\nb\nc\ny\n", TestInteraction::Answer::No, 3},
                      AnswerCase{"EndOfInputIsNo", "", TestInteraction::Answer::No, 1}),
    [](const ::testing::TestParamInfo<AnswerCase> &param) { return std::string(param.param.name); });

TEST(TestInteractionFlag, AsksOnlyWhenInteractive)
{
    EXPECT_FALSE(TestInteraction::isInteractive());
    // While not interactive, the overload without devices returns NotAsked without prompting.
    EXPECT_EQ(TestInteraction::ask("Accept?"), TestInteraction::Answer::NotAsked);
    TestInteraction::setInteractive(true);
    EXPECT_TRUE(TestInteraction::isInteractive());
    TestInteraction::setInteractive(false);
    EXPECT_FALSE(TestInteraction::isInteractive());
}

} // namespace
} // namespace Pravik
