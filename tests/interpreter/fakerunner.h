#pragma once

#include "fakeapplications.h"
#include "fakeartifacts.h"
#include "fakeobjects.h"
#include "fakeremotehost.h"
#include "faketestrun.h"

#include "interpreter/runnerfacets.h"
#include "objectmodel/inspector.h"

#include <QStringList>

namespace Pravik {

// The runner as scripts see it, one fake per facet. The fakes write each call they get into
// one log, as a line with the operation and its arguments, so that tests see the order of
// calls across facets.
struct FakeRunner
{
    QStringList calls;
    FakeApplications applications{calls};
    FakeObjects objects{calls};
    FakeRemoteHost remoteHost{calls};
    FakeTestRun testRun{calls};
    FakeArtifacts artifacts{calls};

    RunnerFacets facets() { return {Inspector::self(), &applications, &objects, &remoteHost, &testRun, &artifacts}; }
};

} // namespace Pravik
