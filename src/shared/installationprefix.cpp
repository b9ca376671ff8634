/*
 * Finds the installation root from the PRAVIK_PREFIX value, cleaned, or else as the grandparent
 * folder of the executable's resolved path; installationPrefix() computes it once, in a
 * function-local static.
 */
#include "shared/installationprefix.h"

#include <QDir>
#include <QFileInfo>

namespace Pravik {

QString installationPrefixFor(const QString &environmentValue, const QString &executablePath)
{
    if (!environmentValue.isEmpty())
        return QDir::cleanPath(environmentValue);
    const QString executableDir = QFileInfo(executablePath).absolutePath();
    // Example: /opt/p/bin/pravik gives /opt/p/bin, then /opt/p.
    return QFileInfo(executableDir).absolutePath();
}

QString installationPrefix()
{
    // /proc/self/exe works before (and without) a QCoreApplication.
    static const QString prefix = installationPrefixFor(QString::fromLocal8Bit(qgetenv("PRAVIK_PREFIX")),
                                                        QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    return prefix;
}

} // namespace Pravik
