#pragma once

#include "ipc/argumentlist.h"

#include <QString>

namespace Pravik {

// Where the hook's own messages go: the connection to the server, or a recorder in tests.
class HookPeer
{
public:
    virtual ~HookPeer() = default;

    // The application id the server gave; -1 before the welcome.
    virtual int applicationId() const = 0;
    virtual bool isConnected() const = 0;
    // To the owner of the application (the runner that started or attached it).
    virtual bool sendToOwner(const QString &name, const ArgumentList &args) = 0;
    // To one controller connection (a video capture, a recorder).
    virtual bool sendTo(int connectionId, const QString &name, const ArgumentList &args) = 0;
};

} // namespace Pravik
