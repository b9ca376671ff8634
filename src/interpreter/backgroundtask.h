#pragma once

#include "interpreter/interpreterexport.h"
#include "shared/functioncallresult.h"
#include "testlib/lineinfo.h"

#include <QObject>
#include <QString>

#include <vector>

namespace Pravik {

// Work that runs beside a test script, such as a screen recording, and is stopped with a
// reason when the test, the AUT or the script ends.
class PRAVIK_INTERPRETER_EXPORT BackgroundTask : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundTask(QObject *parent = nullptr);
    ~BackgroundTask() override;

    // Ends the task; callStack says where the script was when it ended. The first stop
    // emits stopped() with the task's final result, later ones only return it.
    virtual FunctionCallResult<void> stop(const QString &message, const std::vector<LineInfo> &callStack) = 0;
    // stop() for an application whose process has ended, which can confirm nothing any more.
    virtual FunctionCallResult<void> stopAfterApplicationEnd(const QString &message,
                                                             const std::vector<LineInfo> &callStack)
    {
        return stop(message, callStack);
    }

signals:
    void stopped(const Pravik::FunctionCallResult<void> &result, const QString &message,
                 const std::vector<Pravik::LineInfo> &callStack);
};

} // namespace Pravik
