#pragma once

namespace Pravik {

// What kind of failure a result or a last error reports. Decisions are taken on the kind;
// the text beside it is what users read and may change freely.
enum class ErrorCode {
    None,
    // A failure no caller needs to tell apart from others: its text says everything.
    Failed,
    ObjectNotFound,
    AutCrashed,
    // The application is there but did not answer a request.
    AutNotResponding,
    // The connection to the application or the server closed under a request.
    ConnectionLost,
    Timeout,
    // A value of the wrong type, or one that cannot be converted to the type asked for.
    TypeError,
};

} // namespace Pravik
