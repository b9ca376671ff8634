#pragma once

#include "shared/functioncallresult.h"
#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Pravik {

// The json reports of the shards of one suite run (or of separate runs of one suite) put
// together into the record of one run. Reports come from other machines, so each is read
// as outside input and every way they cannot make up one run is refused with a reason that
// names the files: a report that cannot be read, reports of different suites, shards mixed
// with whole runs, a shard given twice or missing, shards selected differently.
namespace ReportMerge {

struct Report
{
    QString name; // how messages name it: its path
    QByteArray json;
};

// Shards' test cases come in the order of a run without shards; other reports' in the order
// given. The run starts with the earliest report and ends with the latest.
PRAVIK_TESTLIB_EXPORT FunctionCallResult<TestRunRecord> merge(const std::vector<Report> &reports);

} // namespace ReportMerge

} // namespace Pravik
