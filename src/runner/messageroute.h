#pragma once

#include "runner/autconnections.h"

#include <cstddef>

namespace Pravik {

// The argument at index, or an invalid value past the end.
inline QVariant argumentAt(const ArgumentList &args, int index)
{
    return index < args.size() ? args.at(index) : QVariant();
}

// The AUT a message names by the appid argument at index, on the server the message came from.
inline AutAddress appidOf(const AutConnections::IncomingSend &message, int index)
{
    return AutAddress{message.address.host, message.address.port, argumentAt(message.args, index).toInt()};
}

// One message an owner handles: its name, the argument counts it must have (checked only
// where a warning is given), and what the owner does with it. Owners keep a table of them.
template<typename Owner>
struct MessageRoute
{
    const char *name;
    int minArguments;
    int maxArguments;
    const char *countWarning;
    void (*handle)(Owner &owner, const AutConnections::IncomingSend &message);
};

// Hands every route of the table to the connections, handled by owner, which must outlive
// the routes or unroute them.
template<typename Owner, std::size_t Count>
void routeMessages(AutConnections &connections, Owner &owner, const MessageRoute<Owner> (&routes)[Count])
{
    for (const MessageRoute<Owner> &route : routes) {
        connections.route(route.name, route.minArguments, route.maxArguments, route.countWarning,
                          [&owner, handle = route.handle](const AutConnections::IncomingSend &message) {
                              handle(owner, message);
                          });
    }
}

template<typename Owner, std::size_t Count>
void unrouteMessages(AutConnections &connections, const MessageRoute<Owner> (&routes)[Count])
{
    for (const MessageRoute<Owner> &route : routes)
        connections.unroute(route.name);
}

} // namespace Pravik
