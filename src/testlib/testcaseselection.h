#pragma once

#include "testlib/testlibexport.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Pravik {

// Which test cases of a suite a run executes, and in which order.
namespace TestCaseSelection {

// True when the tags of a test case satisfy every --tags value. A value is a comma-separated
// list of alternatives and is met when one of them is: "tag" when the test case has the tag,
// "~tag" (or "!tag") when it has not. A leading "@" is ignored on both sides and tags
// compare without regard to case. No values: everything matches.
PRAVIK_TESTLIB_EXPORT bool tagsMatch(const QStringList &filters, const QStringList &tags);

// suiteOrder: the suite's test cases in their order. requested (--testcase) narrows them down:
// the requested ones that the suite has keep the suite's order, the others follow in the order
// given. skipped (--skip-testcase) and the tag filters then take test cases away. Entries
// may be written as paths ("tst_a/"); the directory name counts. Duplicates run once.
PRAVIK_TESTLIB_EXPORT QStringList select(const QStringList &suiteOrder, const QStringList &requested, const QStringList &skipped,
                                         const QStringList &tagFilters, const std::function<QStringList(const QString &)> &tagsOf);

// The same seed gives the same order on every platform: a Fisher-Yates shuffle driven by
// std::mt19937 without the implementation-defined standard distributions.
PRAVIK_TESTLIB_EXPORT QStringList shuffled(QStringList names, quint32 seed);

} // namespace TestCaseSelection

} // namespace Pravik
