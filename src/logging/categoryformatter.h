#pragma once

#include "logging/logrecord.h"

namespace Pravik::Logging {

// "[category] message", or the bare message for the default category.
class CategoryFormatter
{
public:
    static QString format(const LogRecord &record);
};

} // namespace Pravik::Logging
