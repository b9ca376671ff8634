#pragma once

namespace Pravik {

// The switches of a test case's run that go from the command line of either test mode to
// the run's configuration as they are given.
struct RunSwitches
{
    bool disableEventCompression = false;
    bool videoCapture = false;
    // Every AUT of the run is asked to send coverage records ("enableUiCoverage").
    bool uiCoverage = false;
    // ... with a picture of each element that can be used.
    bool uiCoverageImages = false;
};

} // namespace Pravik
