/*
 * Forwards each reporting call to every owned generator, in the order they were given, so all
 * formats see the same events in the same sequence. writeReport goes on to the next generator
 * after one fails, and it returns the joined reasons of all that failed.
 */
#include "testlib/multireportgenerator.h"

#include <QStringList>

namespace Pravik {

MultiReportGenerator::MultiReportGenerator(std::vector<std::unique_ptr<TestReportGenerator>> generators)
    : m_generators(std::move(generators))
{
}

QString MultiReportGenerator::name() const
{
    // Names joined with commas: generators named "junit" and "json" give "junit,json".
    QStringList names;
    for (const auto &generator : m_generators)
        names << generator->name();
    return names.join(QLatin1Char(','));
}

void MultiReportGenerator::testCaseStarted(const TestRunRecord &run, const TestCaseRecord &testCase)
{
    for (const auto &generator : m_generators)
        generator->testCaseStarted(run, testCase);
}

void MultiReportGenerator::resultAdded(const TestRunRecord &run, const TestCaseRecord &testCase,
                                       const ResultEntry &entry)
{
    for (const auto &generator : m_generators)
        generator->resultAdded(run, testCase, entry);
}

void MultiReportGenerator::testCaseCompleted(const TestRunRecord &run, const TestCaseRecord &testCase)
{
    for (const auto &generator : m_generators)
        generator->testCaseCompleted(run, testCase);
}

bool MultiReportGenerator::writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *error)
{
    QStringList reasons;
    // Each failure's reason is collected and later generators still write. With a null error,
    // false is still returned but the reasons are dropped.
    for (const auto &generator : m_generators) {
        QString reason;
        if (!generator->writeReport(run, final, flush, &reason))
            reasons << reason;
    }
    if (reasons.isEmpty())
        return true;
    if (error)
        *error = reasons.join(QLatin1Char('\n'));
    return false;
}

} // namespace Pravik
