#pragma once

namespace Pravik {

// True when reading a file descriptor would not block: data is waiting, or its end was
// reached (which a reader must see too). Never waits.
bool descriptorHasInput(int fd);
bool standardInputHasData();

} // namespace Pravik
