/*
 * Reads and writes the "objectId,classId" text by which AUT replies name objects. parse accepts
 * only a string variant, splits it at the first comma and reads both sides as strict decimal
 * numbers; *reference is written only when both succeed. toString writes the same form back.
 */
#include "runner/objectreference.h"

namespace Pravik {

namespace {

bool parseId(const QStringRef &text, qint32 *id)
{
    // toInt accepts blanks around the digits; a reference has none.
    if (text.isEmpty() || text.trimmed().size() != text.size())
        return false;
    bool ok = false;
    *id = text.toInt(&ok, 10);
    return ok;
}

} // namespace

bool ObjectReference::parse(const QVariant &reply, ObjectReference *reference)
{
    if (reply.userType() != QMetaType::QString)
        return false;
    const QString text = reply.toString();
    const int comma = text.indexOf(QLatin1Char(','));
    // -1 (no comma) and 0 (empty object id, as in ",5") are both rejected; "1,2,3" fails later
    // because "2,3" is no number.
    if (comma < 1)
        return false;
    ObjectReference parsed;
    if (!parseId(text.leftRef(comma), &parsed.objectId) || !parseId(text.midRef(comma + 1), &parsed.classId))
        return false;
    *reference = parsed;
    return true;
}

QString ObjectReference::toString() const
{
    return QStringLiteral("%1,%2").arg(objectId).arg(classId);
}

} // namespace Pravik
