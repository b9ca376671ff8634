#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/interpreterexport.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"
#include "testlib/lineinfo.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

class QIODevice;

namespace Pravik {

class BackgroundTask;
class TestResult;

// What a test run leaves beside its report: screen recordings, the videos and failure
// screenshots attached to the result, and the folder they go to.
class PRAVIK_INTERPRETER_EXPORT RunnerArtifacts
{
public:
    virtual ~RunnerArtifacts();

    // Where the run's files go; empty for the current directory.
    virtual QString resultDirectory() = 0;
    // Records the screen of an AUT (null: the current one) into output, which the capture owns.
    virtual FunctionCallResult<QSharedPointer<BackgroundTask>> recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                            QIODevice *output) = 0;
    // A recording of the test case that ended at stoppedAt after durationMs (the video's time 0
    // is its start, which reports use to find the moment of an entry). A runner that keeps
    // only the videos of failing test cases decides at the test case's end.
    virtual void addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                                    const LineInfo &location, const QDateTime &stoppedAt, int durationMs) = 0;
    // After a failed check or a script error: attaches a picture of the current AUT's windows
    // to the test result, where the runner takes one.
    virtual void attachFailureScreenshot(const LineInfo &location) = 0;
    // After an input action, with a trace: a picture of the current AUT's windows saved beside
    // the screenshots; its absolute path. Empty without a trace or when no picture could be
    // taken, which is a warning in the test result, never a failure.
    virtual QString tracePicture(const QString &action) = 0;
};

} // namespace Pravik
