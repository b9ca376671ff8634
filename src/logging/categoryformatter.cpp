/*
 * Prefixes the message with its category in brackets and leaves messages of an empty or default
 * category bare.
 */
#include "logging/categoryformatter.h"

namespace Pravik::Logging {

QString CategoryFormatter::format(const LogRecord &record)
{
    if (record.category.isEmpty() || record.category == QLatin1String("default"))
        return record.message;
    return QLatin1Char('[') + record.category + QLatin1String("] ") + record.message;
}

} // namespace Pravik::Logging
