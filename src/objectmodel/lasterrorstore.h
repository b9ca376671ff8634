#pragma once

#include "objectmodel/objectmodelexport.h"

#include <QString>

namespace Pravik {

// Keeps the reason the last lookup or call failed, in the process that served it.
class PRAVIK_OBJECTMODEL_EXPORT LastErrorStore
{
public:
    virtual ~LastErrorStore();

    virtual void setLastError(const QString &message) = 0;
    virtual QString lastError() = 0;
};

} // namespace Pravik
