#pragma once

#include "server/serverexport.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Pravik {

// Which peers may connect. Loopback always may; any other host only when an entry names
// it: an address, a subnet ("10.1.0.0/16") or a host name (resolved once, when the list is
// built). A server connection can start processes and touch files, so the default is no one.
class PRAVIK_SERVER_EXPORT AllowList
{
public:
    // Entries that cannot be understood are reported in warnings and skipped.
    explicit AllowList(const QStringList &entries = QStringList());

    bool isEmpty() const { return m_subnets.isEmpty(); }
    // false with the reason to log.
    bool allows(const QHostAddress &peer, QString *reason) const;
    QStringList warnings() const { return m_warnings; }

private:
    QList<QPair<QHostAddress, int>> m_subnets;
    QStringList m_warnings;
};

} // namespace Pravik
