/*
 * Wraps a list of variants and formats it as text for messages.
 */
#include "ipc/argumentlist.h"

#include <QStringList>

namespace Pravik {

ArgumentList ArgumentList::fromVariantList(const QVariantList &values)
{
    ArgumentList list;
    list.m_values = values;
    return list;
}

// Strings are quoted, byte arrays are shown by their size, and invalid or unconvertible values get
// a marker. For example, "a", 3 and a 4-byte array print as ["a", 3, <4 bytes>].
QString ArgumentList::toString() const
{
    QStringList parts;
    for (const QVariant &value : m_values) {
        if (!value.isValid())
            parts << QStringLiteral("<invalid>");
        else if (value.userType() == QMetaType::QString)
            parts << QLatin1Char('"') + value.toString() + QLatin1Char('"');
        else if (value.userType() == QMetaType::QByteArray)
            parts << QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
        else if (value.canConvert<QString>())
            parts << value.toString();
        else
            parts << QStringLiteral("<%1>").arg(QLatin1String(value.typeName()));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace Pravik
