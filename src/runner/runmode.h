#pragma once

#include "runner/autaddress.h"

#include "interpreter/applicationcontext.h"
#include "ipc/argumentlist.h"
#include "shared/sharedptr.h"

#include <QString>

namespace Pravik {

// What a mode other than a test case makes of a run: a runner without one runs a test case;
// the interactive and configuration modes hand their run session theirs and use the
// session's services for the rest. Each answers whether it took care of the event; false
// leaves it to the session, which handles it as for a test case.
class RunMode
{
public:
    virtual ~RunMode() = default;

    // The server connection is up: the mode starts its AUT or attaches to one.
    virtual bool start() { return false; }
    // An AUT registered; a runner would start the test case.
    virtual bool applicationRegistered(const SharedPtr<ApplicationContext> &) { return false; }
    // An AUT's connection closed after the session let go of its context.
    virtual bool connectionClosed(const AutAddress &) { return false; }
    // An AUT crashed (the hook and the server both report it).
    virtual bool applicationCrashed(const AutAddress &, const QString &) { return false; }
    virtual bool broadcastReceived(const AutAddress &, const QString &, const ArgumentList &) { return false; }
    // An AUT handed in its recording.
    virtual bool recordingReceived(const AutAddress &) { return false; }
    // The user picked an object in an AUT.
    virtual bool objectPicked(const QString &) { return false; }
    // The AUT the run started ended or gave up before it registered; reason says why. The
    // session writes it on standard error unless the mode tells its user itself.
    virtual bool startFailed(const QString &) { return false; }
};

} // namespace Pravik
