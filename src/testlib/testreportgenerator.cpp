/*
 * Defines the default, do-nothing notifications, so a generator that only rewrites whole reports
 * needs to override just name() and writeReport().
 */
#include "testlib/testreportgenerator.h"

namespace Pravik {

TestReportGenerator::~TestReportGenerator() = default;

void TestReportGenerator::testCaseStarted(const TestRunRecord &, const TestCaseRecord &)
{
}

void TestReportGenerator::resultAdded(const TestRunRecord &, const TestCaseRecord &, const ResultEntry &)
{
}

void TestReportGenerator::testCaseCompleted(const TestRunRecord &, const TestCaseRecord &)
{
}

} // namespace Pravik
