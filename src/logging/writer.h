#pragma once

#include "logging/logrecord.h"

namespace Pravik::Logging {

// A destination for log records. The Logger owns its writers and calls them on the thread
// that issued the message.
class Writer
{
public:
    virtual ~Writer() = default;
    virtual void write(const LogRecord &record) = 0;
};

} // namespace Pravik::Logging
