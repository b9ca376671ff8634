/*
 * Builds a list of address and prefix pairs from text entries and tests peers against it. Each
 * entry is tried as a subnet, then as a literal address, then as a host name resolved
 * synchronously; entries that fail go into warnings. Both entries and peers pass through plain, so
 * an IPv4-mapped peer matches an IPv4 entry.
 */
#include "server/allowlist.h"

#include <QHostInfo>

namespace Pravik {

namespace {

// An IPv4 peer may arrive as an IPv4-mapped IPv6 address on a dual-stack socket.
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

int fullPrefix(const QHostAddress &address)
{
    // A full-length prefix makes a single address match only itself.
    return address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
}

} // namespace

AllowList::AllowList(const QStringList &entries)
{
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        // An entry with a slash is only ever read as a subnet, never looked up as a name.
        if (entry.contains(QLatin1Char('/'))) {
            const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
            if (subnet.first.isNull())
                m_warnings << QStringLiteral("Allowed host entry '%1' is not a valid subnet").arg(entry);
            else
                m_subnets << qMakePair(plain(subnet.first), subnet.second);
            continue;
        }
        const QHostAddress address(entry);
        if (!address.isNull()) {
            m_subnets << qMakePair(plain(address), fullPrefix(address));
            continue;
        }
        // A blocking lookup at construction; each resolved address becomes an exact-match entry.
        const QHostInfo info = QHostInfo::fromName(entry);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            m_warnings << QStringLiteral("Allowed host '%1' could not be resolved: %2").arg(entry, info.errorString());
            continue;
        }
        for (const QHostAddress &resolved : info.addresses())
            m_subnets << qMakePair(plain(resolved), fullPrefix(plain(resolved)));
    }
}

bool AllowList::allows(const QHostAddress &peer, QString *reason) const
{
    const QHostAddress address = plain(peer);
    // Checked before the list, so loopback passes even when the list is empty.
    if (address.isLoopback())
        return true;
    for (const auto &subnet : m_subnets) {
        if (address.isInSubnet(subnet))
            return true;
    }
    // The reason tells an empty list apart from a peer that matches none of the entries.
    if (reason) {
        *reason = m_subnets.isEmpty()
                      ? QStringLiteral("host %1 is not loopback and no other hosts are allowed").arg(address.toString())
                      : QStringLiteral("host %1 is not on the allow-list").arg(address.toString());
    }
    return false;
}

} // namespace Pravik
