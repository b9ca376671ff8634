// Event recording: while a recorder has it on, the user's actions become events of the
// script recorder (see EventRecording), sent as they happen so that nothing recorded is lost
// should the application end.

#include "hook/eventrecording.h"
#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "hook/hookwarning.h"
#include "hook/objectfinder.h"
#include "hook/realname.h"

#include <QDataStream>
#include <QIODevice>
#include <QLoggingCategory>

#include <memory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(lcRecording, "pravik.hook.recording", QtWarningMsg)

struct RecordingState
{
    // Names as the object finder of a test reads them back; the recorder turns them into
    // symbolic names.
    ObjectFinder finder;
    // The connection of the recorder; -1 sends to the runner that owns the application.
    int recorderId = -1;
    std::unique_ptr<EventRecording> recording;
    int sentEvents = 0;
};

void sendToRecorder(HookContext &context, const RecordingState &state, const QString &name, const ArgumentList &args)
{
    HookPeer *peer = context.peer();
    if (!peer)
        return;
    const bool sent = state.recorderId >= 0 ? peer->sendTo(state.recorderId, name, args) : peer->sendToOwner(name, args);
    if (!sent)
        qCWarning(lcRecording).noquote() << "the recorder did not take" << name;
}

} // namespace

void registerRecordingHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    auto state = std::make_shared<RecordingState>();
    RecordingState *raw = state.get();
    state->recording = std::make_unique<EventRecording>(
        context.applicationId(), [raw](QObject *object) { return RealName::of(raw->finder, object); },
        [&context, raw](const EventData &event) {
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            event.writeObject(stream);
            ++raw->sentEvents;
            sendToRecorder(context, *raw, QStringLiteral("recordEvent"), {bytes});
        });

    // A recorder that attaches asks first whether the application is there to record.
    dispatcher.registerCall(QStringLiteral("isRegistered"), [](const HookRequest &) { return HookCallResult(QVariant(true)); });
    dispatcher.registerSend(QStringLiteral("setRecorderId"), [state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int id = -1;
        if (!args.readInt(0, &id)) {
            writeHookWarning(args.errorText());
            return;
        }
        state->recorderId = id;
    });
    dispatcher.registerSend(QStringLiteral("setEventRecordingEnabled"), [&context, state](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        bool on = false;
        if (!args.readBool(0, &on)) {
            writeHookWarning(args.errorText());
            return;
        }
        // The id is known only once the server welcomed the hook.
        state->recording->setApplicationId(context.applicationId());
        state->recording->setEnabled(on);
    });
    // Everything recorded left as it happened: the recording is complete once it is off.
    dispatcher.registerSend(QStringLiteral("stopRecord"), [&context, state](const HookRequest &) {
        state->recording->setEnabled(false);
        qCDebug(lcRecording) << "recording submitted after" << state->sentEvents << "events";
        sendToRecorder(context, *state, QStringLiteral("recordingSubmitted"), {context.applicationId()});
    });
    // The hook never blocks its GUI while a recorder sets up, and the recorder merges typing
    // itself: nothing to do for either.
    dispatcher.registerSend(QStringLiteral("blockGUI"), [](const HookRequest &) {});
    dispatcher.registerSend(QStringLiteral("setDisableEventCompression"), [](const HookRequest &) {});

    context.addCleanup([state] {
        state->recording->setEnabled(false);
        state->recorderId = -1;
    });
}

} // namespace Pravik
