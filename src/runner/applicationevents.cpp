/*
 * Writes one line on standard output announcing an AUT's life event, with its host, port and
 * appid.
 */
#include "runner/applicationevents.h"

#include "runner/outputline.h"

#include <cstdio>

namespace Pravik {

void printApplicationEvent(const QString &event, const AutAddress &address)
{
    writeOutputLine(stdout, QStringLiteral("application %1: %2:%3 %4")
                                .arg(event, address.host)
                                .arg(address.port)
                                .arg(address.appid));
}

} // namespace Pravik
