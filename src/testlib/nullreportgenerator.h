#pragma once

#include "testlib/testreportgenerator.h"

namespace Pravik {

// "null": the run keeps its results in memory (exit codes still follow them); no report.
class NullReportGenerator : public TestReportGenerator
{
public:
    QString name() const override { return QStringLiteral("null"); }
    bool writeReport(const TestRunRecord &, bool, FileReplacement::Flush, QString *) override { return true; }
};

} // namespace Pravik
