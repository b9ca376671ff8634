#pragma once

namespace Pravik {

// What a report covers: a suite run by the test-suite mode, or one test case run by a
// runner process (which a suite run may merge into its own result).
enum class TestType : int {
    TestSuite = 0,
    TestCase = 1,
};

} // namespace Pravik
