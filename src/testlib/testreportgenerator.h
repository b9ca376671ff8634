#pragma once

#include "shared/filereplacement.h"
#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QString>

namespace Pravik {

// Receives a test result as it grows and writes it in one format. TestResult calls the
// notifications as entries arrive (for formats that stream, like the terminal one) and
// writeReport() whenever a test case completes and once more, with final set, when the
// result finishes. A document format rewrites its whole report on each call. A rewrite is
// superseded by the next one, so only the last write of a run is waited for until it is on the
// disk (flush); the others are still checked, and renamed into place whole.
class PRAVIK_TESTLIB_EXPORT TestReportGenerator
{
public:
    virtual ~TestReportGenerator();

    // The format's name as written in an entry ("junit").
    virtual QString name() const = 0;

    virtual void testCaseStarted(const TestRunRecord &run, const TestCaseRecord &testCase);
    virtual void resultAdded(const TestRunRecord &run, const TestCaseRecord &testCase,
                             const ResultEntry &entry);
    virtual void testCaseCompleted(const TestRunRecord &run, const TestCaseRecord &testCase);

    // Returns false with a reason when the report could not be written.
    virtual bool writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush flush, QString *error) = 0;
};

} // namespace Pravik
