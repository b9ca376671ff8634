#pragma once

#include "shared/functioncallresult.h"
#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QByteArray>

namespace Pravik {

// Reads a report written by JsonReportGenerator (format "pravik-report", versions 1.x).
// Counts and statuses in the file are ignored: they follow from the entries.
class PRAVIK_TESTLIB_EXPORT JsonReportReader
{
public:
    // Relative step pictures are resolved against baseDirectory, the report's folder; kept
    // as they are without one.
    static FunctionCallResult<TestRunRecord> read(const QByteArray &json, const QString &baseDirectory = QString());
};

} // namespace Pravik
