/*
 * A host name or address paired with a port, which is zero until set.
 */
#pragma once

#include <QString>
#include <QtGlobal>

namespace Pravik {

struct SocketAddress
{
    QString host;
    quint16 port = 0;
};

} // namespace Pravik
