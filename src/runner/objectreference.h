#pragma once

#include "runner/runnerexport.h"

#include <QVariant>

namespace Pravik {

// How every reply of an application names one of its objects: the text "objectId,classId",
// both decimal. An invalid variant names no object.
struct PRAVIK_RUNNER_EXPORT ObjectReference
{
    qint32 objectId = 0;
    qint32 classId = 0;

    // False for anything but a well-formed reference (also for an invalid variant, which
    // callers treat as "no object" before asking).
    static bool parse(const QVariant &reply, ObjectReference *reference);
    QString toString() const;
};

} // namespace Pravik
