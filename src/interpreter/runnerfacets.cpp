// The facets' destructors, which carry their type information out of this library.

#include "interpreter/runnerapplications.h"
#include "interpreter/runnerartifacts.h"
#include "interpreter/runnerobjects.h"
#include "interpreter/runnerremotehost.h"
#include "interpreter/runnertestrun.h"

namespace Pravik {

RunnerApplications::~RunnerApplications() = default;
RunnerObjects::~RunnerObjects() = default;
RunnerRemoteHost::~RunnerRemoteHost() = default;
RunnerTestRun::~RunnerTestRun() = default;
RunnerArtifacts::~RunnerArtifacts() = default;

} // namespace Pravik
