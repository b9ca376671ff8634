#pragma once

#include <QString>

namespace Pravik {

class IPC;

// A runner's connection to the server, as an application context keeps it.
class RunnerSocketInterface
{
public:
    virtual ~RunnerSocketInterface() = default;

    virtual QString peerHost() const = 0;
    virtual quint16 peerPort() const = 0;
    virtual bool isOpen() const = 0;
    // The connection itself; never null.
    virtual IPC *ipc() const = 0;
    // Closes the connection without taking it for lost.
    virtual void close() = 0;
};

} // namespace Pravik
