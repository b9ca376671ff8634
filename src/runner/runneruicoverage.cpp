// The runner's side of UI coverage: records from the AUTs go into the per-application stores,
// and each test case ends with one report per store, attached to its result.

#include "runner/console.h"
#include "runner/runner.h"
#include "testlib/testresult.h"

namespace Pravik {

void Runner::uiCoverageDataReceived(int appid, UIAbstraction::StreamType type, const QByteArray &data)
{
    m_uiCoverage.receive(appid, type, data);
}

UIAbstraction::ElementStore *Runner::uiCoverageResultsFromPreviouslyAttachedAUT(const QString &elementId, int appId)
{
    return m_uiCoverage.storeFor(elementId, appId);
}

namespace {

void reportExport(const UiCoverageStores::ExportResult &result, TestResult *testResult)
{
    if (!result.error.isEmpty())
        Console::printError(QStringLiteral("Failed to export coverage results: ") + result.error);
    else if (testResult)
        testResult->addAttachment(QStringLiteral("GUI Coverage Result"), result.filePath, LineInfo());
}

} // namespace

void Runner::exportUiCoverageResults()
{
    if (m_config.uiCoverage) {
        // The hook describes new elements a batch at a time; what it has not sent yet would be
        // missing from the reports. Its answer comes after the records it sends for the call.
        const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
        for (const SharedPtr<ApplicationContext> &context : contexts) {
            bool failed = false;
            call(context->appid, QStringLiteral("flushUiCoverage"), {}, &failed);
        }
    }
    const QList<UiCoverageStores::ExportResult> results = m_uiCoverage.exportAll(resultDirectory());
    for (const UiCoverageStores::ExportResult &result : results)
        reportExport(result, m_testResult);
}

void Runner::exportUiCoverageResults(int appId)
{
    const UiCoverageStores::ExportResult result = m_uiCoverage.exportStore(appId, resultDirectory());
    if (result.appId >= 0)
        reportExport(result, m_testResult);
}

} // namespace Pravik
