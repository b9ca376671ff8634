#pragma once

namespace Pravik {

// What went wrong in a call into the script API; each engine raises it as its own kind of
// error (JavaScript: Error, TypeError, RangeError; Python: RuntimeError, TypeError,
// ValueError, LookupError).
enum class ScriptErrorKind { Generic, Type, Range, Lookup };

} // namespace Pravik
