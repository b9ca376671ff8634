#include "platform/standardinput.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace Pravik {

bool descriptorHasInput(int fd)
{
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // POLLHUP without POLLIN is a closed pipe: the reader's next read returns its end.
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

bool standardInputHasData()
{
    return descriptorHasInput(STDIN_FILENO);
}

} // namespace Pravik
