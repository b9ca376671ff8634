#pragma once

#include <QString>

namespace Pravik {

// The JavaScript that builds the script API from the C++ handlers: the global functions,
// the namespace objects (test, object, testData), AUT object proxies, application context
// and server connection objects. It evaluates to a function(global, api, names) that
// installs them and returns the internal helpers.
QString preludeScript();

} // namespace Pravik
