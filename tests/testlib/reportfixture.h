/*
 * Builds one fixed suite run for report tests. at() turns a count of quarter seconds into a time
 * after a fixed UTC start. entry(), testCase() and step() fill records from such counts, and
 * reportFixture() assembles six test case records from them. reportFixtureWithSteps() starts from
 * that run and adds steps to its second record, so it depends on the record order that
 * reportFixture() sets.
 */
#pragma once

#include "testlib/testrecord.h"

#include <QDateTime>
#include <QString>

namespace Pravik::Testing {

// One suite run that touches every part of a report: nested sections, an attachment, a
// failure with a call stack, errors, a skip, a test case retried until it passed, and
// texts that need escaping (markup, quotes, a control character).
inline QDateTime at(int secondsAfterStart)
{
    // The argument counts quarter seconds, not seconds: each unit adds 250 ms, so at(6) is 1.5 s
    // after 10:00:00 and at(40), the run's end, is 10 s after it.
    return QDateTime(QDate(2026, 1, 10), QTime(10, 0, 0), Qt::UTC).addMSecs(secondsAfterStart * 250);
}

// Every argument but the time, type and message may be left empty; the call stack is taken by
// value and moved into the entry.
inline ResultEntry entry(int quarterSeconds, ResultType type, const QString &message,
                         const QString &detail = QString(), std::vector<LineInfo> callStack = {},
                         const QString &file = QString())
{
    ResultEntry e;
    e.time = at(quarterSeconds);
    e.type = type;
    e.message = message;
    e.detail = detail;
    e.callStack = std::move(callStack);
    e.file = file;
    return e;
}

inline TestCaseRecord testCase(const QString &name, int startQuarter, int endQuarter, int attempt = 0)
{
    TestCaseRecord record;
    record.name = name;
    // The directory is derived from the name alone, so two records of one test case share it, as
    // both tst_flaky runs do.
    record.directory = QStringLiteral("/suites/suite_demo/") + name;
    record.startTime = at(startQuarter);
    record.endTime = at(endQuarter);
    record.retryAttempt = attempt;
    // Every record made here counts as finished; attempt 0 marks a first run and any higher value
    // a retry.
    record.complete = true;
    return record;
}

// The markup that must come out as text wherever it is shown.
inline QString hostileText()
{
    return QStringLiteral("<script>alert('x')</script> & \"quoted\"");
}

inline TestRunRecord reportFixture(const QString &attachmentPath)
{
    TestRunRecord run;
    run.suiteName = QStringLiteral("suite_demo");
    run.startTime = at(0);
    run.endTime = at(40);

    TestCaseRecord login = testCase(QStringLiteral("tst_login"), 0, 6); // 1.5 s
    login.summary = QStringLiteral("Logs in");
    login.description = QStringLiteral("Opens the dialog & logs in as <admin>.");
    // Section starts and ends pair up by message, with Inner opened and closed inside Open dialog;
    // only the attachment entry gets the file path.
    login.entries = {
        entry(1, ResultType::SectionStart, QStringLiteral("Open dialog")),
        entry(1, ResultType::Pass, QStringLiteral("Dialog visible"), QString(), {LineInfo(QStringLiteral("test.js"), 5)}),
        entry(2, ResultType::SectionStart, QStringLiteral("Inner")),
        entry(2, ResultType::Pass, QStringLiteral("Field empty"), QString(), {LineInfo(QStringLiteral("test.js"), 7)}),
        entry(3, ResultType::SectionEnd, QStringLiteral("Inner")),
        entry(3, ResultType::Log, QStringLiteral("typing"), QStringLiteral("user admin")),
        entry(4, ResultType::SectionEnd, QStringLiteral("Open dialog")),
        entry(5, ResultType::Attachment, QStringLiteral("Screenshot"), QString(), {}, attachmentPath),
    };

    TestCaseRecord checkout = testCase(QStringLiteral("tst_checkout"), 6, 12); // 1.5 s, failed
    // The first failure carries the markup, a detail with a newline and the \x01 control
    // character, and a call stack two frames deep.
    checkout.entries = {
        entry(7, ResultType::Pass, QStringLiteral("Cart filled")),
        entry(8, ResultType::Fail, hostileText(), QStringLiteral("expected 3\nactual 2\x01"),
              {LineInfo(QStringLiteral("test.js"), 12), LineInfo(QStringLiteral("shared/lib.js"), 40)}),
        entry(9, ResultType::Fail, QStringLiteral("Total wrong"), QStringLiteral("expected 10"),
              {LineInfo(QStringLiteral("test.js"), 20)}),
        entry(10, ResultType::Warning, QStringLiteral("Slow")),
        entry(11, ResultType::ExpectedFail, QStringLiteral("Known bug 17")),
    };

    TestCaseRecord crash = testCase(QStringLiteral("tst_crash"), 12, 16); // error
    crash.entries = {
        entry(13, ResultType::Fail, QStringLiteral("Button missing")),
        entry(14, ResultType::Fatal, QStringLiteral("AUT Crashed"), QStringLiteral("Test 'tst_crash' aborted")),
        entry(15, ResultType::EndOfTest, QStringLiteral("End of test"), QStringLiteral("Giving up after error")),
    };

    TestCaseRecord flakyFirst = testCase(QStringLiteral("tst_flaky"), 16, 20, 0);
    flakyFirst.entries = {entry(17, ResultType::Fail, QStringLiteral("Timing"))};
    // The same name with attempt 1 follows the failed attempt 0; quarters 20 to 28 make 2 s.
    TestCaseRecord flakyRetry = testCase(QStringLiteral("tst_flaky"), 20, 28, 1); // 2 s, passed
    flakyRetry.entries = {entry(21, ResultType::Pass, QStringLiteral("Timing"))};

    TestCaseRecord skipped = testCase(QStringLiteral("tst_skip"), 28, 32);
    skipped.entries = {entry(29, ResultType::Skipped, QStringLiteral("Needs a printer"))};

    // The order matters: reportFixtureWithSteps reaches tst_checkout as index 1.
    run.testCases = {login, checkout, crash, flakyFirst, flakyRetry, skipped};
    return run;
}

// Every step's location is in test.js; only the line varies.
inline TestStep step(int quarterSeconds, const QString &action, const QString &target, int durationMs, int line)
{
    TestStep s;
    s.action = action;
    s.target = target;
    s.time = at(quarterSeconds);
    s.durationMs = durationMs;
    s.location = LineInfo(QStringLiteral("test.js"), line);
    return s;
}

// The fixture with the steps of tst_checkout (1.5 s from 1.5 s on, with a video of it): a
// start, a wait, a click with a picture, and a failed wait whose texts need escaping.
inline TestRunRecord reportFixtureWithSteps(const QString &attachmentPath, const QString &picturePath)
{
    TestRunRecord run = reportFixture(attachmentPath);
    TestCaseRecord &checkout = run.testCases[1];
    std::vector<TestStep> steps = {
        step(6, QStringLiteral("startApplication"), QStringLiteral("shop --demo"), 180, 2),
        step(7, QStringLiteral("waitForObject"), QStringLiteral(":Shop.cart_QPushButton"), 40, 3),
        step(7, QStringLiteral("clickButton"), QStringLiteral(":Shop.cart_QPushButton"), 12, 4),
        step(9, QStringLiteral("waitForObject"), hostileText(), 250, 5),
    };
    // Only the click carries a picture and only the last wait fails, its error text again holding
    // the markup.
    steps[2].picture = picturePath;
    steps[3].outcome = StepOutcome::Failed;
    steps[3].error = QStringLiteral("Object not found: ") + hostileText();
    for (TestStep &s : steps) {
        // Offsets count from tst_checkout's start at quarter 6: the step at quarter 9 gets 750 ms,
        // and its video offset is 850 ms.
        s.offsetMs = checkout.startTime.msecsTo(s.time);
        s.videoOffsetMs = s.offsetMs + 100;
    }
    checkout.steps = std::move(steps);
    return run;
}

} // namespace Pravik::Testing
