#pragma once

#include "objectmodel/objectmodelexport.h"

namespace Pravik {

class EventData;

// Receives the events a recording produces (the runner turns them into script text).
class PRAVIK_OBJECTMODEL_EXPORT EventNotifyDelegate
{
public:
    virtual ~EventNotifyDelegate();
    virtual void recordEvent(const EventData &event) = 0;
};

} // namespace Pravik
