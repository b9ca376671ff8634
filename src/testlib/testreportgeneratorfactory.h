#pragma once

#include "shared/functioncallresult.h"
#include "testlib/testlibexport.h"
#include "testlib/testtype.h"

#include <QStringList>

namespace Pravik {

class TestReportGenerator;

// Makes the report generators of a run from entries "name" or "name,target"
// (target: a file, a directory, "-" or a device such as /dev/stderr; without one the
// report goes to standard output). An empty list means "xml2.2" on standard output.
class PRAVIK_TESTLIB_EXPORT TestReportGeneratorFactory
{
public:
    // The caller owns the generator (TestResult takes it over). On failure the result and
    // *error carry the reason and nothing was created; on success *error is cleared.
    static FunctionCallResult<TestReportGenerator *> create(const QStringList &entries,
                                                           QString *error, TestType testType);

    // The names an entry may start with, canonical names first.
    static QStringList knownNames();
};

} // namespace Pravik
