#include "server/peerauthenticator.h"

#include "ipc/asyncipc.h"
#include "ipc/handshakeproof.h"
#include "ipc/messagecodec.h"
#include "shared/accesstoken.h"

#include <QTimer>

namespace Pravik {

namespace {

PeerAuthenticator::Verdict rejected(const QString &reason)
{
    PeerAuthenticator::Verdict verdict;
    verdict.outcome = PeerAuthenticator::Outcome::Rejected;
    verdict.reason = reason;
    return verdict;
}

// Rejected, and the peer is told why in an error reply.
PeerAuthenticator::Verdict refused(const QString &reason)
{
    PeerAuthenticator::Verdict verdict = rejected(reason);
    FrameHeader header;
    header.type = FrameType::ErrorReply;
    verdict.frames << MessageCodec::encodeError(header, reason);
    return verdict;
}

PeerAuthenticator::Verdict proved(PeerAuthenticator::Outcome outcome, const QString &name, int claimedApplication = -1)
{
    PeerAuthenticator::Verdict verdict;
    verdict.outcome = outcome;
    verdict.name = name;
    verdict.claimedApplication = claimedApplication;
    return verdict;
}

} // namespace

PeerAuthenticator::PeerAuthenticator(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    if (m_options.token.isEmpty())
        m_options.token = AccessToken::generate();
}

bool PeerAuthenticator::admit(const QHostAddress &source, QString *refusal) const
{
    QString reason;
    if (!m_allowList.allows(source, &reason)) {
        *refusal = QStringLiteral("Refused connection from %1: %2").arg(source.toString(), reason);
        return false;
    }
    // Each such peer may make the server hold a handshake frame; this bounds their sum.
    if (pendingCount() >= m_options.maxUnauthenticated) {
        *refusal = QStringLiteral("Refused connection from %1: %2 connections are waiting to authenticate")
                       .arg(source.toString())
                       .arg(m_options.maxUnauthenticated);
        return false;
    }
    return true;
}

QByteArray PeerAuthenticator::begin(quint64 key, bool attach)
{
    Handshake &handshake = m_handshakes[key];
    handshake.attach = attach;
    QTimer::singleShot(m_options.helloTimeoutMs, this, [this, key] {
        if (m_handshakes.remove(key))
            emit handshakeExpired(key, QStringLiteral("no hello within %1 ms").arg(m_options.helloTimeoutMs));
    });
    return attach ? QByteArray() : challenge(&handshake);
}

QByteArray PeerAuthenticator::challenge(Handshake *handshake)
{
    handshake->nonce = HandshakeProof::newNonce();
    ChallengeData challenge;
    challenge.nonce = handshake->nonce;
    return MessageCodec::encodeChallenge(challenge);
}

PeerAuthenticator::Verdict PeerAuthenticator::handle(quint64 key, const FrameHeader &header, const QByteArray &frame)
{
    const auto it = m_handshakes.find(key);
    if (it == m_handshakes.end())
        return rejected(QStringLiteral("no handshake under way"));
    Verdict verdict;
    if (it->attach && !it->provedToHook)
        verdict = answerHookChallenge(&*it, header, frame);
    else if (header.type != FrameType::Hello)
        verdict = rejected(QStringLiteral("%1 frame before hello").arg(Frame::typeName(header.type)));
    else
        verdict = handleHello(*it, frame);
    if (verdict.outcome != Outcome::Pending)
        m_handshakes.erase(m_handshakes.find(key));
    return verdict;
}

PeerAuthenticator::Verdict PeerAuthenticator::answerHookChallenge(Handshake *handshake, const FrameHeader &header,
                                                                  const QByteArray &frame)
{
    QString error;
    if (header.type == FrameType::ErrorReply) {
        QString refusal;
        if (!MessageCodec::decodeError(frame, &refusal, &error))
            refusal = error;
        return rejected(QStringLiteral("the attached AUT refused the server: %1").arg(refusal));
    }
    ChallengeData challenge;
    if (header.type != FrameType::Challenge || !MessageCodec::decodeChallenge(frame, &challenge, &error)
        || challenge.version != Frame::ProtocolVersion)
        return rejected(QStringLiteral("the attached AUT did not open with a challenge"));
    QByteArray key;
    if (!attachKey(&key, &error))
        return rejected(QStringLiteral("no attach key: %1").arg(error));
    HelloData proof;
    proof.kind = AsyncIPC::ClientData::AttachingServer;
    proof.name = QStringLiteral("pravikserver");
    proof.proof = HandshakeProof::sign(key, challenge.nonce);
    handshake->provedToHook = true;
    Verdict verdict;
    verdict.frames << MessageCodec::encodeHello(proof) << this->challenge(handshake);
    return verdict;
}

PeerAuthenticator::Verdict PeerAuthenticator::handleHello(const Handshake &handshake, const QByteArray &frame)
{
    HelloData hello;
    QString error;
    if (!MessageCodec::decodeHello(frame, &hello, &error))
        return rejected(QStringLiteral("malformed hello: %1").arg(error));
    if (hello.version != Frame::ProtocolVersion)
        return refused(QStringLiteral("protocol version %1 is not supported; this server speaks version %2")
                           .arg(hello.version)
                           .arg(Frame::ProtocolVersion));
    if (hello.kind == AsyncIPC::ClientData::Controller) {
        if (handshake.attach)
            return rejected(QStringLiteral("an attached AUT introduced itself as a controller"));
        if (!HandshakeProof::verify(m_options.token, handshake.nonce, hello.proof))
            return refused(QStringLiteral("Authentication failed: controller \"%1\" did not present this server's token")
                               .arg(hello.name));
        return proved(Outcome::Controller, hello.name);
    }
    if (hello.kind != AsyncIPC::ClientData::Hook)
        return refused(QStringLiteral("unknown client kind %1").arg(hello.kind));
    return verifyHook(handshake, hello.name, hello.applicationId, hello.proof);
}

PeerAuthenticator::Verdict PeerAuthenticator::verifyHook(const Handshake &handshake, const QString &name,
                                                         int applicationId, const QByteArray &proof)
{
    if (handshake.attach) {
        QByteArray key;
        QString error;
        if (attachKey(&key, &error) && HandshakeProof::verify(key, handshake.nonce, proof))
            return proved(Outcome::Hook, name);
        return refused(QStringLiteral("Authentication failed: the attached AUT did not prove that it holds the attach key"));
    }
    // The token of the process an id was given to proves the id; a process the server did not
    // start (or a child of one) may come in with the server's own token, as a new AUT.
    if (HandshakeProof::verify(m_launchTokens.value(applicationId), handshake.nonce, proof))
        return proved(Outcome::Hook, name, applicationId);
    if (HandshakeProof::verify(m_options.token, handshake.nonce, proof))
        return proved(Outcome::Hook, name);
    return refused(QStringLiteral("Authentication failed: AUT \"%1\" presented neither its launch token nor this "
                                  "server's token")
                       .arg(name));
}

bool PeerAuthenticator::attachKey(QByteArray *key, QString *error)
{
    if (m_options.attachKey.isEmpty() && !AccessToken::attachKey(&m_options.attachKey, error))
        return false;
    *key = m_options.attachKey;
    return true;
}

QByteArray PeerAuthenticator::issueLaunchToken(int applicationId)
{
    const QByteArray token = AccessToken::generate();
    m_launchTokens.insert(applicationId, token);
    return token;
}

} // namespace Pravik
