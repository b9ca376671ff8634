#pragma once

#include "testlib/testlibexport.h"

#include <QString>

namespace Pravik {

// The kinds of entries in a test result. The numbers travel between processes (an AUT
// sends them in "logResult", reports store them) and must never change; new kinds get new
// numbers at the end.
enum class ResultType : int {
    Pass = 0,
    EndOfTest = 1,
    Fail = 2,
    ExpectedFail = 3,
    UnexpectedPass = 4,
    Warning = 5,
    Log = 6,
    Skipped = 7,
    Fatal = 8,
    Error = 9,
    SectionStart = 10,
    SectionEnd = 11,
    Attachment = 12,
};

namespace ResultTypes {

bool isKnown(int value);
// Fail, unexpected pass, error and fatal: the entries that make a test case fail.
PRAVIK_TESTLIB_EXPORT bool isFailure(ResultType type);
// Error and fatal.
bool isError(ResultType type);

// Lower-case identifier used in the machine-readable reports ("pass", "unexpectedpass").
PRAVIK_TESTLIB_EXPORT QString identifier(ResultType type);
// Label for people ("PASS", "End of test").
QString label(ResultType type);
// Reverse of identifier(); false for an unknown identifier.
PRAVIK_TESTLIB_EXPORT bool fromIdentifier(const QString &identifier, ResultType *type);

} // namespace ResultTypes

} // namespace Pravik
