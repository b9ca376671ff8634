/*
 * Tries the name, then its backslash-doubled form cut back at dots until finds accepts one.
 */
#include "runner/pickedname.h"

namespace Pravik {

QString nearestFindableName(const QString &name, const std::function<bool(const QString &)> &finds)
{
    if (finds(name))
        return name;
    QString lookup = name;
    lookup.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    for (;;) {
        if (finds(lookup))
            return lookup;
        const int dot = lookup.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return QString();
        // For a.b.c, the lookups after the first are a.b.c, a.b, and then a.
        lookup.truncate(dot);
    }
}

} // namespace Pravik
