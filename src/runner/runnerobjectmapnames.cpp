// The names scripts ask the object map for (objectMap.symbolicName, objectMap.add).

#include "runner/runner.h"

#include "interpreter/scriptedobjectmap.h"
#include "interpreter/symbolicnames.h"
#include "objectmodel/objectmap.h"

namespace Pravik {

// With a scripted object map in use, only that map is asked, and the answer is a null string when
// none is loaded; otherwise the plain object map answers.
QString Runner::symbolicNameOf(const QString &realName)
{
    if (useScriptedObjectMap()) {
        const ScriptedObjectMap *scripted = scriptedObjectMap();
        return scripted ? scripted->getSymbolicName(realName) : QString();
    }
    return objectMap()->symbolicName(realName);
}

QString Runner::addToObjectMap(const QString &realName, QString *error)
{
    ObjectMap *map = objectMap();
    // A real name that is already mapped returns its existing symbolic name with nothing sent; a
    // new one is named, added, and then the map goes to each AUT.
    const QString existing = map->symbolicName(realName);
    if (!existing.isEmpty())
        return existing;
    const QString symbolic = newSymbolicName(*map, realName);
    QString problem;
    if (!map->add(symbolic, realName, &problem)) {
        if (error)
            *error = problem;
        return QString();
    }
    for (const SharedPtr<ApplicationContext> &context : applicationContextList())
        sendObjectMapToAUT(context->appid);
    return symbolic;
}

} // namespace Pravik
