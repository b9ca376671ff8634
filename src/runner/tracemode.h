#pragma once

namespace Pravik {

// --trace: whether a picture of the application is taken after each input action, and
// whether the pictures of a test case that passed are kept.
enum class TraceMode { Off, On, OnFailure };

} // namespace Pravik
