// Coverage reports at the end of a test case: written into the result directory, attached to
// the test result, and warned about when a run ends with some still unwritten.

#include "runner/runner.h"
#include "shared/uiabstraction/recordwriter.h"
#include "shared/uiabstraction/uielement.h"
#include "testlib/testresult.h"

#include "support/messagecapture.h"
#include "support/scopedapplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Pravik {
namespace {

using UIAbstraction::RecordWriter;
using UIAbstraction::StreamType;
using UIAbstraction::UIElement;

// Wraps one UI element, under the given id, in the record that uiCoverageDataReceived takes with
// StreamType::ElementAdded.
QByteArray element(const QString &id)
{
    return RecordWriter::elementAdded(UIElement(id));
}

// Stores are keyed by application id. Id 3 arrives before id 1, yet the expected attachments list
// coverage_1.xml before coverage_3.xml, so the test requires export in ascending id order, not
// arrival order.
TEST(RunnerUiCoverage, EachStoreBecomesAnAttachedReportInTheResultDirectory)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    Runner runner(TestCaseMode);
    runner.setResultDirectory(dir.path());
    auto *result = new TestResult;
    // Starting the result opens the "tst_coverage" test case, and the coverage entries are
    // attached to it; record().testCases.at(0) below reads that case.
    result->start(QStringLiteral("tst_coverage"), QDir(dir.path()), QString(), QString());
    runner.setTestResult(result);
    runner.uiCoverageDataReceived(3, StreamType::ElementAdded, element(QStringLiteral("a")));
    runner.uiCoverageDataReceived(1, StreamType::ElementAdded, element(QStringLiteral("b")));
    runner.exportUiCoverageResults();

    // A successful export leaves no store behind.
    EXPECT_TRUE(runner.uiCoverageStores().isEmpty());
    std::vector<QString> attached;
    // Only entries with the message "GUI Coverage Result" count as coverage reports; other entries
    // of the case are skipped.
    for (const ResultEntry &entry : result->record().testCases.at(0).entries) {
        if (entry.message == QLatin1String("GUI Coverage Result"))
            attached.push_back(entry.file);
    }
    const QDir results(dir.path());
    EXPECT_EQ(attached, (std::vector<QString>{results.absoluteFilePath(QStringLiteral("coverage_1.xml")),
                                              results.absoluteFilePath(QStringLiteral("coverage_3.xml"))}));
    for (const QString &file : attached)
        EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
}

TEST(RunnerUiCoverage, AReportThatCannotBeWrittenIsSaidAndItsStoreKept)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    Testing::MessageCapture capture;
    {
        Runner runner(TestCaseMode);
        // This subdirectory is never created, so opening the report file fails.
        runner.setResultDirectory(dir.filePath(QStringLiteral("missing")));
        runner.uiCoverageDataReceived(2, StreamType::ElementAdded, element(QStringLiteral("a")));
        // Stderr is captured around the export alone, so the check sees only the export's message.
        testing::internal::CaptureStderr();
        runner.exportUiCoverageResults();
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 returns 0 only when the text starts with the prefix.
        EXPECT_EQ(err.rfind("pravikrunner: Failed to export coverage results: Failed to open file '", 0), 0u) << err;
        // The store for id 2 survives the failed export.
        EXPECT_TRUE(runner.uiCoverageStores().store(2));
    }
    EXPECT_TRUE(Testing::logged(QStringLiteral("Runner::~Runner: Some UI Coverage results where not exported")));
}

} // namespace
} // namespace Pravik
