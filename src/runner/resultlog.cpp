/*
 * Owns the run's TestResult from open() or setResult() until release(). release() finishes and
 * deletes it, and the verdict and the report outcome stay readable afterwards.
 */
#include "runner/resultlog.h"

#include "runner/console.h"
#include "testlib/testconfig.h"
#include "testlib/testreportgeneratorfactory.h"
#include "testlib/testresult.h"

#include <QDir>

namespace Pravik {

ResultLog::~ResultLog()
{
    // A result still held at destruction is finished and written through the same path as an
    // explicit release().
    release();
}

bool ResultLog::open(const QString &testCaseName, const QStringList &reportGenerators)
{
    const QDir base = QDir::current();
    const QString configPath = base.filePath(QStringLiteral("config.xml"));
    QString summary;
    QString description;
    QString error;
    // An unreadable config.xml is only reported; the result still opens with whatever summary and
    // description were read.
    if (!tryReadTestConfig(configPath, &error, &summary, &description))
        Console::printError(QStringLiteral("Error while reading configuration file ") + configPath
                            + QStringLiteral(": ") + error);

    FunctionCallResult<TestReportGenerator *> generator =
        TestReportGeneratorFactory::create(reportGenerators, &error, TestType::TestCase);
    if (generator.failed()) {
        Console::printError(generator.errorText());
        return false;
    }
    m_result = new TestResult(generator.value());
    m_result->start(testCaseName, base, summary, description);
    return true;
}

void ResultLog::release()
{
    if (!m_result)
        return;
    // Both verdicts are copied before the result is deleted, so hasFailures() and
    // hasSuccessfulRetry() keep answering afterwards.
    m_hasFailures = m_result->hasFailure();
    m_hasSuccessfulRetry = m_result->isSuccessfulRetry();
    // Once set, m_reportFailed is never cleared here, so a later successful write cannot hide an
    // earlier failure.
    if (!m_result->finish())
        m_reportFailed = true;
    delete m_result;
    m_result = nullptr;
}

bool ResultLog::hasFailures() const
{
    return m_result ? m_result->hasFailure() : m_hasFailures;
}

} // namespace Pravik
