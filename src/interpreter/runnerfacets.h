#pragma once

namespace Pravik {

class Inspector;
class RunnerApplications;
class RunnerArtifacts;
class RunnerObjects;
class RunnerRemoteHost;
class RunnerTestRun;

// What the script interpreter asks of the runner, one facet per group of script functions.
// The runner fills it; the interpreter hands each group only the facets it uses. The runner
// implements the facets and the interpreter only holds them, so this library does not
// depend on the runner. The facets outlive every interpreter they are given to; all but
// artifacts must be set.
struct RunnerFacets
{
    // The object model the script's application objects live in.
    Inspector *objectModel = nullptr;
    RunnerApplications *applications = nullptr;
    RunnerObjects *objects = nullptr;
    RunnerRemoteHost *remoteHost = nullptr;
    RunnerTestRun *testRun = nullptr;
    // Null: failed checks get no screenshot and scripts cannot record the screen.
    RunnerArtifacts *artifacts = nullptr;
};

} // namespace Pravik
