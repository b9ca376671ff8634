#pragma once

#include "interpreter/interpreterexport.h"
#include "objectmodel/object.h"
#include "shared/sharedptr.h"

#include <QString>

namespace Pravik {

// What the runner does for scripts with the objects of the applications: waiting for them
// and naming them in the object map.
class PRAVIK_INTERPRETER_EXPORT RunnerObjects
{
public:
    virtual ~RunnerObjects();

    // Null when the object did not appear in time, with the reason as the Inspector's last
    // error. A negative timeout waits without limit.
    virtual SharedPtr<Object> waitForObject(const SharedPtr<Object> &object, bool checkReady, int timeoutMs) = 0;
    virtual SharedPtr<Object> waitForObject(const QString &name, bool checkReady, int timeoutMs) = 0;
    virtual SharedPtr<Object> waitForObjectExists(const QString &name, bool checkReady, int timeoutMs) = 0;
    // object.exists(): whether it is there now, with no reason left as last error.
    virtual bool objectExists(const QString &name) = 0;
    virtual SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container,
                                                const QString &itemText, int timeoutMs) = 0;
    virtual SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container, int row,
                                                int column, int timeoutMs) = 0;

    // The map's symbolic name for realName; empty when the map has none.
    virtual QString symbolicNameOf(const QString &realName) = 0;
    // Adds realName to the map under a new symbolic name (or finds the one it has) and
    // answers that name; empty with *error set when it cannot.
    virtual QString addToObjectMap(const QString &realName, QString *error) = 0;
};

} // namespace Pravik
