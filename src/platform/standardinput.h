#pragma once

#include "platform/platformexport.h"

namespace Pravik {

// True when reading a file descriptor would not block: data is waiting, or its end was
// reached (which a reader must see too). Never waits.
PRAVIK_PLATFORM_EXPORT bool descriptorHasInput(int fd);
PRAVIK_PLATFORM_EXPORT bool standardInputHasData();

} // namespace Pravik
