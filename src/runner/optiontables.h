#pragma once

#include "runner/optiontable.h"
#include "runner/runnerexport.h"
#include "runner/runoptionvalues.h"

namespace Pravik {

// The options of each mode, in the order of their usage text: what parses the mode's command
// line, shows it in the usage text and passes a suite's options on to the runners of its test
// cases. A new option goes here, with the field it fills.
PRAVIK_RUNNER_EXPORT const OptionTable<TestSuiteArguments> &testSuiteOptionTable();
PRAVIK_RUNNER_EXPORT const OptionTable<TestCaseArguments> &testCaseOptionTable();
const OptionTable<RecordArguments> &recordOptionTable();
const OptionTable<StartAppArguments> &startAppOptionTable();
const OptionTable<InspectArguments> &inspectOptionTable();

} // namespace Pravik
