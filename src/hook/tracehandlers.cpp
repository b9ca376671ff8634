// The trace: a picture after each input action, sent to the runner as it goes ("startTrace",
// "flushTrace"; docs/reports.md).

#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/tracerecorder.h"

#include "ipc/tracemessages.h"

#include <QCoreApplication>

#include <memory>

namespace Pravik {

void registerTraceHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    auto recorder = std::make_shared<TraceRecorder>(context.peer());
    // A runner that lets the application go wants no more pictures.
    context.addCleanup([recorder] { recorder->stop(); });
    context.addInputListener([recorder] { recorder->inputHandled(); });
    context.addInputStartListener([recorder] { recorder->inputStarting(); });
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, recorder.get(), [recorder = recorder.get()] {
            recorder->finish();
        });

    dispatcher.registerCall(TraceMessages::StartName, [recorder](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int first = 0;
        if (request.args.size() != 1 || !args.readInt(0, &first) || first < 0)
            return HookCallResult::failure(QStringLiteral("startTrace needs the number of its first picture"));
        recorder->start(uint(first));
        return HookCallResult(QVariant(true));
    });
    dispatcher.registerLaterCall(TraceMessages::FlushName, [recorder](const HookRequest &, const HookDispatcher::Reply &reply) {
        recorder->flush([reply] { reply(HookCallResult(QVariant(true))); });
    });
}

} // namespace Pravik
