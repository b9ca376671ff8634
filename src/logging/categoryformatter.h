#pragma once

#include "logging/loggingexport.h"
#include "logging/logrecord.h"

namespace Pravik::Logging {

// "[category] message", or the bare message for the default category.
class PRAVIK_LOGGING_EXPORT CategoryFormatter
{
public:
    static QString format(const LogRecord &record);
};

} // namespace Pravik::Logging
