#pragma once

#include "runner/runnerexport.h"
#include "shared/functioncallresult.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace Pravik {

// One child in the AUT's answer to "spyObjects".
struct SpyObjectRecord
{
    QString name;
    // The child's class name.
    QString text;
    bool hasChildren = false;
    bool highlightable = false;
};

// The records of a "spyObjects" answer: a data stream (version 3) of name, text and two
// 8-bit flags per child, read to its end. A record cut short fails the whole answer.
PRAVIK_RUNNER_EXPORT FunctionCallResult<QVector<SpyObjectRecord>> readSpyObjectRecords(const QByteArray &data);

} // namespace Pravik
