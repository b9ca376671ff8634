// GUI coverage: on "enableUiCoverage" the hook describes the interface to its owner as
// coverage records and counts the events each element takes (see CoverageCollector).

#include "hook/coveragecollector.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "shared/uiabstraction/streamtype.h"

#include <memory>

namespace Pravik {

void registerCoverageHandlers(HookContext &context)
{
    auto collector = std::make_shared<std::unique_ptr<CoverageCollector>>();
    HookDispatcher &dispatcher = context.dispatcher();

    // Argument: whether elements go with their pictures (false when left out).
    dispatcher.registerSend(QStringLiteral("enableUiCoverage"), [&context, collector](const HookRequest &request) {
        const bool images = !request.args.isEmpty() && request.args.at(0).toBool();
        if (*collector) {
            (*collector)->setImages(images);
            (*collector)->restart();
            return;
        }
        *collector = std::make_unique<CoverageCollector>([&context](int type, const QByteArray &payload) {
            if (HookPeer *peer = context.peer())
                peer->sendToOwner(QStringLiteral("uiCoverageData"),
                                  {context.applicationId(), UIAbstraction::StreamVersion, type, payload});
        });
        (*collector)->setImages(images);
        (*collector)->start();
    });
    // Answered once every element found so far has been sent: the records travel ahead of the
    // answer on the same connection, so the runner has them all when the call returns.
    dispatcher.registerCall(QStringLiteral("flushUiCoverage"), [collector](const HookRequest &) {
        if (!*collector)
            return HookCallResult(QVariant(false));
        (*collector)->flush();
        return HookCallResult(QVariant(true));
    });
    // The collector outlives a runner's connection: a runner that attaches again gets the
    // counts so far (see CoverageCollector::restart).
}

} // namespace Pravik
