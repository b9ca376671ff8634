#include "server/framerouter.h"

#include "ipc/messagecodec.h"
#include "server/serverlog.h"

#include <utility>

namespace Pravik {

FrameRouter::FrameRouter(Peers *peers, bool verbose)
    : m_peers(peers)
    , m_verbose(verbose)
    , m_appAboutToExitName(MessageCodec::encodedName(QStringLiteral("appAboutToExit")))
{
}

void FrameRouter::addController(int connectionId, const QString &peer)
{
    m_endpoints.insert(connectionId, Endpoint{false, -1, peer});
}

void FrameRouter::addHook(int connectionId, int applicationId, const QString &peer)
{
    m_endpoints.insert(connectionId, Endpoint{true, applicationId, peer});
}

bool FrameRouter::isController(int connectionId) const
{
    const auto it = m_endpoints.find(connectionId);
    return it != m_endpoints.end() && !it->isHook;
}

QList<int> FrameRouter::controllers() const
{
    QList<int> ids;
    for (auto it = m_endpoints.begin(); it != m_endpoints.end(); ++it) {
        if (!it->isHook)
            ids << it.key();
    }
    return ids;
}

QString FrameRouter::describe(int connectionId) const
{
    const auto it = m_endpoints.find(connectionId);
    if (it == m_endpoints.end())
        return QStringLiteral("connection %1").arg(connectionId);
    if (it->isHook)
        return QStringLiteral("application %1 (%2)").arg(it->applicationId).arg(it->peer);
    return QStringLiteral("controller %1 (%2)").arg(connectionId).arg(it->peer);
}

int FrameRouter::addressOf(int connectionId) const
{
    const auto it = m_endpoints.find(connectionId);
    return it != m_endpoints.end() && it->isHook ? it->applicationId : connectionId;
}

void FrameRouter::removeConnection(int connectionId)
{
    if (!m_endpoints.contains(connectionId))
        return;
    for (auto it = m_relayedCalls.begin(); it != m_relayedCalls.end();) {
        if (it->destination == connectionId) {
            if (m_endpoints.contains(it->origin)) {
                FrameHeader header;
                header.type = FrameType::ErrorReply;
                header.from = addressOf(connectionId);
                header.to = it->origin;
                header.serial = it->originSerial;
                deliver(it->origin, MessageCodec::encodeError(header, QStringLiteral("%1 closed its connection before "
                                                                                     "replying").arg(describe(connectionId))));
            }
            it = m_relayedCalls.erase(it);
        } else if (it->origin == connectionId) {
            it = m_relayedCalls.erase(it);
        } else {
            ++it;
        }
    }
    m_endpoints.remove(connectionId);
}

void FrameRouter::addApplication(int applicationId, int owner)
{
    Route route;
    route.owner = owner;
    m_routes.insert(applicationId, route);
}

void FrameRouter::setHook(int applicationId, int connectionId)
{
    const auto it = m_routes.find(applicationId);
    if (it != m_routes.end())
        it->hook = connectionId;
}

void FrameRouter::setOwner(int applicationId, int connectionId)
{
    const auto it = m_routes.find(applicationId);
    if (it != m_routes.end())
        it->owner = connectionId;
}

void FrameRouter::releaseHeld(int applicationId)
{
    const auto it = m_routes.find(applicationId);
    if (it == m_routes.end() || it->owner < 0)
        return;
    const int owner = it->owner;
    const QList<QByteArray> held = std::exchange(it->held, {});
    it->heldBytes = 0;
    for (const QByteArray &frame : held) {
        QByteArray copy = frame;
        Frame::patchTo(copy, owner);
        deliver(owner, copy);
    }
}

void FrameRouter::route(int connectionId, const FrameHeader &header, QByteArray &frame)
{
    const auto it = m_endpoints.constFind(connectionId);
    if (it == m_endpoints.constEnd())
        return;
    if (header.type == FrameType::Hello || header.type == FrameType::Welcome) {
        m_peers->drop(connectionId, QStringLiteral("unexpected %1 frame").arg(Frame::typeName(header.type)));
        return;
    }
    if (header.type == FrameType::Reply || header.type == FrameType::ErrorReply) {
        routeReply(connectionId, header, frame);
        return;
    }
    if (header.type == FrameType::Broadcast) {
        broadcast(connectionId, frame);
        return;
    }
    if (it->isHook)
        routeFromHook(Endpoint(*it), connectionId, header, frame);
    else
        routeFromController(connectionId, header, frame);
}

void FrameRouter::routeFromController(int connectionId, const FrameHeader &header, QByteArray &frame)
{
    if (header.to == ServerAddress) {
        m_peers->serverMessage(connectionId, header, frame);
        return;
    }
    const auto route = m_routes.constFind(header.to);
    const bool known = route != m_routes.constEnd();
    if (header.type == FrameType::Call && known && m_peers->answerInPlace(connectionId, header, frame))
        return;
    if (!known || !route->hook) {
        const QString text = QStringLiteral("application %1 is not connected").arg(header.to);
        if (header.type == FrameType::Call)
            replyError(connectionId, header, text);
        else if (m_verbose)
            qCDebug(serverLog).noquote() << "Dropped a send from" << describe(connectionId) << ":" << text;
        return;
    }
    Frame::patchFrom(frame, connectionId);
    if (header.type == FrameType::Call)
        relayCall(connectionId, route->hook, header, frame);
    else
        deliver(route->hook, frame);
}

void FrameRouter::routeFromHook(const Endpoint &hook, int connectionId, const FrameHeader &header, QByteArray &frame)
{
    const auto route = m_routes.find(hook.applicationId);
    if (route == m_routes.end())
        return;
    Frame::patchFrom(frame, hook.applicationId);
    if (header.type == FrameType::Send && MessageCodec::hasMessageName(frame, m_appAboutToExitName))
        route->aboutToExit = true;

    int target = 0;
    if (header.to == ServerAddress) {
        if (!m_endpoints.contains(route->owner)) {
            // An AUT that came on its own talks before anyone picked it up; its words wait.
            if (header.type == FrameType::Send)
                hold(*route, hook.applicationId, frame);
            else
                replyError(connectionId, header, QStringLiteral("application %1 has no owner yet").arg(hook.applicationId));
            return;
        }
        target = route->owner;
    } else if (isController(header.to)) {
        target = header.to;
    }
    if (!target) {
        if (header.type == FrameType::Call)
            replyError(connectionId, header, QStringLiteral("no controller %1").arg(header.to));
        return;
    }
    if (header.type == FrameType::Call)
        relayCall(connectionId, target, header, frame);
    else
        deliver(target, frame);
}

void FrameRouter::hold(Route &route, int applicationId, const QByteArray &frame)
{
    if (route.held.size() >= MaxHeldFrames || route.heldBytes + frame.size() > MaxHeldBytes) {
        qCWarning(serverLog).noquote() << "Dropped a message of application" << applicationId
                                       << "which has no owner yet and too many waiting messages";
        return;
    }
    route.held << frame;
    route.heldBytes += frame.size();
}

void FrameRouter::broadcast(int sender, QByteArray &frame)
{
    Frame::patchFrom(frame, addressOf(sender));
    const QList<int> ids = m_endpoints.keys();
    for (int id : ids) {
        if (id != sender)
            deliver(id, frame);
    }
}

quint32 FrameRouter::nextRelaySerial()
{
    quint32 serial = m_nextRelaySerial++;
    if (serial == 0)
        serial = m_nextRelaySerial++;
    return serial;
}

void FrameRouter::relayCall(int from, int to, const FrameHeader &header, QByteArray &frame)
{
    // Serials are the caller's own; the relay gives each call one of its own, so that two
    // callers of one peer cannot mix up their replies.
    const quint32 serial = nextRelaySerial();
    m_relayedCalls.insert(serial, RelayedCall{from, header.serial, to});
    Frame::patchSerial(frame, serial);
    deliver(to, frame);
}

void FrameRouter::routeReply(int connectionId, const FrameHeader &header, QByteArray &frame)
{
    const auto it = m_relayedCalls.find(header.serial);
    if (it == m_relayedCalls.end() || it->destination != connectionId) {
        if (m_verbose)
            qCDebug(serverLog).noquote() << "Dropped a reply from" << describe(connectionId) << "that answers no call";
        return;
    }
    const RelayedCall call = *it;
    m_relayedCalls.erase(it);
    if (!m_endpoints.contains(call.origin))
        return;
    Frame::patchSerial(frame, call.originSerial);
    Frame::patchFrom(frame, addressOf(connectionId));
    deliver(call.origin, frame);
}

void FrameRouter::replyError(int connectionId, const FrameHeader &header, const QString &text)
{
    FrameHeader answer;
    answer.type = FrameType::ErrorReply;
    answer.from = header.to;
    answer.to = header.from;
    answer.serial = header.serial;
    deliver(connectionId, MessageCodec::encodeError(answer, text));
}

void FrameRouter::send(int connectionId, int from, const QString &name, const QVariantList &args)
{
    if (!m_endpoints.contains(connectionId))
        return;
    FrameHeader header;
    header.type = FrameType::Send;
    header.from = from;
    header.to = connectionId;
    deliver(connectionId, MessageCodec::encodeMessage(header, name, args));
}

void FrameRouter::notifyOwner(int applicationId, const QString &name, const QVariantList &args)
{
    const int owner = ownerOf(applicationId);
    if (owner >= 0)
        send(owner, applicationId, name, args);
}

// The header of the server's own answer to request.
static FrameHeader answerHeader(const PeerRequest &request, FrameType type)
{
    FrameHeader header;
    header.type = type;
    header.from = FrameRouter::ServerAddress;
    header.to = request.connectionId;
    header.serial = request.serial;
    return header;
}

void FrameRouter::reply(const PeerRequest &request, const QVariant &value)
{
    if (!request.isCall || !m_endpoints.contains(request.connectionId))
        return;
    const QByteArray frame = MessageCodec::encodeReply(answerHeader(request, FrameType::Reply), {value});
    if (Frame::exceedsDefaultMaxSize(frame)) {
        // Sent, it would close the caller's connection; as an error, the caller's script can catch it.
        replyFailure(request, Frame::oversizedAnswerText(frame.size()));
        return;
    }
    deliver(request.connectionId, frame);
}

void FrameRouter::answer(const PeerRequest &request, const FunctionCallResult<QVariant> &result)
{
    if (result.failed())
        replyFailure(request, result.errorText());
    else
        reply(request, result.value());
}

void FrameRouter::replyFailure(const PeerRequest &request, const QString &text)
{
    qCWarning(serverLog).noquote() << text;
    if (!request.isCall || !m_endpoints.contains(request.connectionId))
        return;
    deliver(request.connectionId, MessageCodec::encodeError(answerHeader(request, FrameType::ErrorReply), text));
}

} // namespace Pravik
