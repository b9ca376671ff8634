#pragma once

#include "objectmodel/objectmodelexport.h"
#include "shared/functioncallresult.h"

namespace Pravik {

// Keeps the reason the last lookup or call failed, in the process that served it.
class PRAVIK_OBJECTMODEL_EXPORT LastErrorStore
{
public:
    virtual ~LastErrorStore();

    // A success clears the error.
    virtual void setLastError(const FunctionCallResult<void> &error) = 0;
    // The last failure, with its kind; a success when there is none.
    virtual FunctionCallResult<void> lastError() = 0;
};

} // namespace Pravik
