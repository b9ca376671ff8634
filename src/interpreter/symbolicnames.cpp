/*
 * Builds readable symbolic names for an object map from a real name's label and type properties,
 * made unique against the names the map already holds.
 */
#include "interpreter/symbolicnames.h"

#include "objectmodel/objectmap.h"
#include "objectmodel/objectname.h"

namespace Pravik {

namespace {

constexpr int MaximumPart = 40;

} // namespace

QString identifierPart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        if (part.size() >= MaximumPart)
            break;
        // Only ASCII letters and digits are kept, and each run of other characters becomes one
        // '_'. For example, "Save as..." becomes "Save_as" once the trailing '_' is chopped.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            part.append(c);
        else if (!part.isEmpty() && !part.endsWith(QLatin1Char('_')))
            part.append(QLatin1Char('_'));
    }
    while (part.endsWith(QLatin1Char('_')))
        part.chop(1);
    return part;
}

QString newSymbolicName(const ObjectMap &map, const QString &realName)
{
    const FunctionCallResult<ObjectName> name = ObjectName::parse(realName);
    QString label;
    for (const char *key : {"text", "title", "name", "objectName"}) {
        label = identifierPart(name.value().value(QLatin1String(key)));
        if (!label.isEmpty())
            break;
    }
    QString type = identifierPart(name.value().value(QStringLiteral("type")));
    if (type.isEmpty())
        type = QStringLiteral("Object");
    const QString base = QLatin1Char(':') + (label.isEmpty() ? type : label + QLatin1Char('_') + type);
    QString candidate = base;
    // Text "OK" and type "QPushButton" give ":OK_QPushButton", or ":OK_QPushButton_2" if that name
    // is taken.
    for (int n = 2; map.contains(candidate); ++n)
        candidate = base + QLatin1Char('_') + QString::number(n);
    return candidate;
}

} // namespace Pravik
