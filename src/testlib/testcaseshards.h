#pragma once

#include "shared/functioncallresult.h"
#include "testlib/testlibexport.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace Pravik {

// How the selected test cases of a suite are split into disjoint shards, one per machine.
// Membership depends on the names alone, never on their order, so that every machine of a
// sharded run (each with its own --random seed, even) picks the same split.
namespace TestCaseShards {

// Seconds by test case name from a json report of an earlier run: every run of a test case
// (retries too) counts, since each cost time.
PRAVIK_TESTLIB_EXPORT FunctionCallResult<QHash<QString, double>> durationsFromReport(const QByteArray &json);

// The test cases of shard index (1..count), in the order of names. Without durations the
// names, sorted, are dealt out in turn; with them each test case, longest first, goes to the
// shard with the least time so far (ties: the lower shard), and a test case the durations do
// not know counts as their mean.
PRAVIK_TESTLIB_EXPORT QStringList shard(const QStringList &names, int index, int count,
                                        const QHash<QString, double> &durations);

// "i/n" with 1 <= i <= n; false when the text is not of that form.
PRAVIK_TESTLIB_EXPORT bool parse(const QString &text, int *index, int *count);

} // namespace TestCaseShards

} // namespace Pravik
