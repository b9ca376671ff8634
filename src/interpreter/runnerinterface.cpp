#include "interpreter/runnerinterface.h"

namespace Pravik {

RunnerInterface::~RunnerInterface() = default;

} // namespace Pravik
