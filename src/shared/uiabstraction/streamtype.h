#pragma once

#include <QDataStream>

namespace Pravik::UIAbstraction {

// The kinds of coverage record an AUT sends in "uiCoverageData". The numbers are the wire
// format: never reuse or renumber one.
enum class StreamType : int {
    Invalid = 0,
    ElementAdded = 1,
    ChildAdded = 2,
    EventRegistered = 3,
    GeometryChanged = 4,
    ImageChanged = 5,
    StandardTypeChanged = 6,
    TextChanged = 7,
    NodeTransparencyChanged = 8,
    SubgraphTransparencyChanged = 9,
    NodeWindowTypeChanged = 10,
    CoverageChanged = 11,
    // Whether the element has been on the screen (bool). Sent as false for an element that
    // was not when it was described and as true once it is; an element without it was.
    // Added later: a runner that does not know it drops it with a warning.
    ShownChanged = 12,
};

// The record format the runner reads; a message of another version is dropped whole.
constexpr int StreamVersion = 1;

// The QDataStream version of record payloads, fixed so that hook and runner of different Qt
// patch releases agree.
constexpr QDataStream::Version PayloadStreamVersion = QDataStream::Qt_5_15;

} // namespace Pravik::UIAbstraction
