#pragma once

namespace Pravik {

// The codes the server answers in place of an application id when it cannot start or attach
// to an AUT, and that the runner raises for the same failures and a few of its own. The
// values travel on the wire and reach scripts and reports: never renumber them.
namespace StartError {

enum Code : int {
    InvalidApplicationId = -1,
    AutNotFound = -2,
    WrapperNotFound = -3,
    StartFailure = -4,
    AutExited = -5,
    MultipleToolkitWrappers = -6,
    StaticQtLibrary = -7,
    CommunicationBroken = -8,
    ProgramMissing = -9,
    AttachRefused = -10,
    AttachConnectFailed = -11,
    AttachSendFailed = -12,
    AttachNotRegistered = -13,
    AttachHostNotFound = -14,
    AttachInvalidEntry = -15,
    AttachAlreadyAttached = -16,
    AutNotResponding = -17,
    NoAutGiven = -18,
    JavaNotConfigured = -19,
};

// The lowest code; every code lies between it and InvalidApplicationId.
constexpr int Lowest = JavaNotConfigured;

} // namespace StartError

// The port a server listens on and a runner connects to when none is given.
constexpr unsigned short DefaultServerPort = 4322;

} // namespace Pravik
