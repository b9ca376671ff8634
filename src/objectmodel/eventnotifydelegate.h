#pragma once

namespace Pravik {

class EventData;

// Receives the events a recording produces (the runner turns them into script text).
class EventNotifyDelegate
{
public:
    virtual ~EventNotifyDelegate();
    virtual void recordEvent(const EventData &event) = 0;
};

} // namespace Pravik
