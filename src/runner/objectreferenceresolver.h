#pragma once

#include "objectmodel/object.h"
#include "shared/sharedptr.h"

#include <QVariant>

namespace Pravik {

// What the runner needs of the remote object model to use object references of AUT
// replies: the proxy a reference stands for, and the AUT an object lives in.
class ObjectReferenceResolver
{
public:
    virtual ~ObjectReferenceResolver() = default;
    // Null for an invalid reply or a reference that names no object; the reason, if any, is
    // left as the Inspector's last error.
    virtual SharedPtr<Object> objectFromReply(const QVariant &reply, int appid) = 0;
    // The application id of the AUT that owns object; -1 when it belongs to none.
    virtual int applicationIdOf(const Object &object) = 0;
};

} // namespace Pravik
