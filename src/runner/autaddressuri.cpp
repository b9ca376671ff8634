#include "runner/autaddressuri.h"

#include <stdexcept>

namespace Pravik {

namespace {

constexpr int DefaultAutUriPort = 4322;

} // namespace

AutAddress autAddressFromUri(const QString &uri)
{
    const QUrl url(uri);
    if (url.scheme() != QLatin1String("runningaut"))
        throw std::runtime_error("Unsupported AUT URI scheme");
    AutAddress address;
    address.host = url.host();
    address.port = quint16(url.port(DefaultAutUriPort));
    // Empty segments are skipped, so a path such as "//7" still yields appid 7.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        throw std::runtime_error("AUT URI must specify port number");
    bool ok = false;
    const int appid = segments.first().toInt(&ok, 10);
    if (!ok || appid < 1 || appid > 65535)
        throw std::runtime_error("AUT URI specified an invalid port number");
    address.appid = appid;
    return address;
}

QUrl autAddressUri(const AutAddress &address)
{
    QUrl url;
    url.setScheme(QStringLiteral("runningaut"));
    url.setHost(address.host);
    url.setPort(address.port);
    url.setPath(QStringLiteral("/%1").arg(address.appid));
    return url;
}

} // namespace Pravik
