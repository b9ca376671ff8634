/*
 * Declares a generator that owns a list of other generators and passes each event and each write
 * on to them. The list is fixed at construction.
 */
#pragma once

#include "testlib/testlibexport.h"
#include "testlib/testreportgenerator.h"

#include <memory>
#include <vector>

namespace Pravik {

// Several formats at once. A report that fails does not keep the others from being written.
class PRAVIK_TESTLIB_EXPORT MultiReportGenerator : public TestReportGenerator
{
public:
    explicit MultiReportGenerator(std::vector<std::unique_ptr<TestReportGenerator>> generators);

    QString name() const override;
    const std::vector<std::unique_ptr<TestReportGenerator>> &generators() const { return m_generators; }

    void testCaseStarted(const TestRunRecord &run, const TestCaseRecord &testCase) override;
    void resultAdded(const TestRunRecord &run, const TestCaseRecord &testCase, const ResultEntry &entry) override;
    void testCaseCompleted(const TestRunRecord &run, const TestCaseRecord &testCase) override;
    bool writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *error) override;

private:
    // Owned by this object and destroyed with it; calls reach the generators in this order.
    std::vector<std::unique_ptr<TestReportGenerator>> m_generators;
};

} // namespace Pravik
