#pragma once

#include "ipc/framecodec.h"
#include "server/serverexport.h"
#include "shared/functioncallresult.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace Pravik {

// A request to the server: where its answer goes.
struct PeerRequest
{
    int connectionId = -1;
    quint32 serial = 0;
    // A send wants no answer.
    bool isCall = false;
};

// Routes the frames of authenticated peers by their header alone, never decoding a payload:
// a controller's to the application it names (or to the server), a hook's to the controller
// that owns its application (or to one it names), broadcasts to every peer, and replies back
// to the caller by serial. It knows peers by connection id and applications by the hook that
// serves them and the controller that owns them; what it sends leaves through its Peers.
class PRAVIK_SERVER_EXPORT FrameRouter
{
public:
    // The server itself, as a frame's destination or origin.
    static constexpr int ServerAddress = -1;

    // The connections, as the router reaches them.
    class Peers
    {
    public:
        virtual ~Peers() = default;
        virtual void deliver(int connectionId, const QByteArray &frame) = 0;
        // Closes a connection that broke the protocol; reason is logged.
        virtual void drop(int connectionId, const QString &reason) = 0;
        // A controller's frame addressed to the server itself.
        virtual void serverMessage(int connectionId, const FrameHeader &header, const QByteArray &frame) = 0;
        // A call to an application that the server answers in its place; false when it does not.
        virtual bool answerInPlace(int connectionId, const FrameHeader &header, const QByteArray &frame) = 0;
    };

    FrameRouter(Peers *peers, bool verbose);

    // Connections and applications are numbered from one sequence: a controller's number is
    // the id its first AUT gets.
    int nextId() { return m_nextId++; }

    void addController(int connectionId, const QString &peer);
    void addHook(int connectionId, int applicationId, const QString &peer);
    // The connection has gone: whoever waits for its replies learns that none will come.
    void removeConnection(int connectionId);
    bool isController(int connectionId) const;
    QList<int> controllers() const;
    QString describe(int connectionId) const;

    void addApplication(int applicationId, int owner);
    void removeApplication(int applicationId) { m_routes.remove(applicationId); }
    bool hasApplication(int applicationId) const { return m_routes.contains(applicationId); }
    // The connection id of the application's hook; 0: none.
    int hookOf(int applicationId) const { return m_routes.value(applicationId).hook; }
    void setHook(int applicationId, int connectionId);
    // The controller that owns the application; -1: none.
    int ownerOf(int applicationId) const { return m_routes.value(applicationId).owner; }
    void setOwner(int applicationId, int connectionId);
    // Hands the owner what the application said while it had none.
    void releaseHeld(int applicationId);
    // The application's hook has said "appAboutToExit".
    bool saidAboutToExit(int applicationId) const { return m_routes.value(applicationId).aboutToExit; }

    // A frame that an authenticated peer sent.
    void route(int connectionId, const FrameHeader &header, QByteArray &frame);

    void deliver(int connectionId, const QByteArray &frame) { m_peers->deliver(connectionId, frame); }
    void send(int connectionId, int from, const QString &name, const QVariantList &args);
    // To the application's owner, if it has one, from the application.
    void notifyOwner(int applicationId, const QString &name, const QVariantList &args);
    // The answer to a request to the server; nothing for a send.
    void reply(const PeerRequest &request, const QVariant &value);
    // Logs text and answers the request with it as an error.
    void replyFailure(const PeerRequest &request, const QString &text);
    // The result's value as the reply, or its error text as an error reply.
    void answer(const PeerRequest &request, const FunctionCallResult<QVariant> &result);

    // An application keeps at most this many frames, or bytes, while it has no owner.
    static constexpr int MaxHeldFrames = 10000;
    static constexpr qint64 MaxHeldBytes = 16 * 1024 * 1024;

private:
    struct Endpoint
    {
        bool isHook = false;
        int applicationId = -1;
        QString peer;
    };

    struct Route
    {
        int hook = 0;
        int owner = -1;
        bool aboutToExit = false;
        QList<QByteArray> held;
        qint64 heldBytes = 0;
    };

    struct RelayedCall
    {
        int origin = -1;
        quint32 originSerial = 0;
        int destination = -1;
    };

    void routeFromController(int connectionId, const FrameHeader &header, QByteArray &frame);
    void routeFromHook(const Endpoint &hook, int connectionId, const FrameHeader &header, QByteArray &frame);
    void hold(Route &route, int applicationId, const QByteArray &frame);
    void broadcast(int sender, QByteArray &frame);
    void relayCall(int from, int to, const FrameHeader &header, QByteArray &frame);
    void routeReply(int connectionId, const FrameHeader &header, QByteArray &frame);
    void replyError(int connectionId, const FrameHeader &header, const QString &text);
    // The address a peer's frames carry as their origin: a hook speaks as its application.
    int addressOf(int connectionId) const;
    quint32 nextRelaySerial();

    Peers *m_peers;
    bool m_verbose;
    QHash<int, Endpoint> m_endpoints;
    QHash<int, Route> m_routes;
    QHash<quint32, RelayedCall> m_relayedCalls;
    int m_nextId = 1;
    quint32 m_nextRelaySerial = 1;
    QByteArray m_appAboutToExitName;
};

} // namespace Pravik
