#pragma once

namespace Pravik {

// What a Runner is constructed for.
enum RunnerMode {
    TestCaseMode = 0,
    RemoteConfigurationMode = 1,
    ApplicationStarterMode = 2,
    RecorderMode = 3,
    ApplicationInspectorMode = 4,
    // Inside a script interpreter, outside a test run.
    EmbeddedMode = 5
};

} // namespace Pravik
