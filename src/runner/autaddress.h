#pragma once

#include <QString>

namespace Pravik {

// The sender of a message: the peer the connection reaches, and the application behind it.
struct AutAddress
{
    QString host;
    quint16 port = 0;
    int appid = -1;
};

} // namespace Pravik
