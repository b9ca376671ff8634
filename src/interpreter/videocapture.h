#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/interpreterexport.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"

namespace Pravik {

class Interpreter;

// Starts recording the screen of an AUT (null: the current one) into a new MP4 file in
// the result directory. When the recording stops, the file is attached to the test result.
PRAVIK_INTERPRETER_EXPORT FunctionCallResult<void> startVideoCapture(SharedPtr<ApplicationContext> context, Interpreter *interpreter);

} // namespace Pravik
