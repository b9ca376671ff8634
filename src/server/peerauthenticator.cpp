/*
 * Decides which connections the server accepts and what each must prove before the rest of the
 * server reads it. admit() applies the allow list and caps the number of pending handshakes,
 * ending the oldest where needed. begin() records a handshake under its connection key, starts the
 * hello timer and returns the challenge. handle() routes each frame until the verdict is no longer
 * Pending, then forgets the key. State shared across calls is the handshake table, the launch
 * tokens per application id and an attach key loaded on first use. Nothing is sent from here: the
 * frames in a Verdict or an Eviction are for the caller to send.
 */
#include "server/peerauthenticator.h"

#include "ipc/asyncipc.h"
#include "ipc/handshakeproof.h"
#include "ipc/messagecodec.h"
#include "shared/accesstoken.h"

#include <QTimer>

#include <unistd.h>

namespace Pravik {

namespace {

// Carries no frames, so the connection is closed without telling the peer why.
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
    // Unlike rejected(), adds an error reply that carries the same reason.
    PeerAuthenticator::Verdict verdict = rejected(reason);
    FrameHeader header;
    header.type = FrameType::ErrorReply;
    verdict.frames << MessageCodec::encodeError(header, reason);
    return verdict;
}

// claimedApplication stays -1 unless a launch token proved an id.
PeerAuthenticator::Verdict proved(PeerAuthenticator::Outcome outcome, const QString &name, int claimedApplication = -1)
{
    PeerAuthenticator::Verdict verdict;
    verdict.outcome = outcome;
    verdict.name = name;
    verdict.claimedApplication = claimedApplication;
    return verdict;
}

QString sourceKey(const PeerSource &source)
{
    return source.address.toString() + QLatin1Char('/') + QString::number(source.user);
}

bool sameSource(const PeerSource &a, const PeerSource &b)
{
    return a.address == b.address && a.user == b.user;
}

QString describe(const PeerSource &source)
{
    // A user of -1, meaning unknown, is left out of the text.
    if (source.user < 0)
        return source.address.toString();
    return QStringLiteral("%1 (user %2)").arg(source.address.toString()).arg(source.user);
}

} // namespace

PeerAuthenticator::PeerAuthenticator(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_refusals(options.refusalLog)
{
    // An empty token is replaced, so there is always a secret for controllers to prove.
    if (m_options.token.isEmpty())
        m_options.token = AccessToken::generate();
    // Uses the effective user, the one this process runs as.
    if (m_options.ownUser < 0)
        m_options.ownUser = qint64(::geteuid());
}

PeerAuthenticator::Admission PeerAuthenticator::admit(const PeerSource &source)
{
    Admission admission;
    QString reason;
    // A peer the allow list refuses makes no other handshake end.
    if (!m_allowList.allows(source.address, &reason)) {
        admission.refusal = QStringLiteral("Refused connection from %1: %2").arg(source.address.toString(), reason);
        return admission;
    }
    admission.admitted = true;
    // Each such peer may make the server hold a handshake frame; the limits bound their sum.
    // A newcomer is always taken on: a stranger who keeps the places filled must not turn the
    // owner's runners away, so room is made at the expense of whoever holds the most places.
    if (!isOwn(source)) {
        // qMax keeps the limit at least 1: with 0, the loop condition would hold even with no
        // handshakes left.
        const int perSource = qMax(1, m_options.maxUnauthenticatedPerSource);
        // The newcomer is not yet in the table, since begin() adds it later. With a limit of 16
        // and 16 held, exactly one is ended.
        while (counted(&source) >= perSource)
            admission.evicted << evict(oldest(&source),
                                       QStringLiteral("The server is busy: %1 connections from %2 are waiting to "
                                                      "authenticate, and this one waited longest")
                                           .arg(perSource)
                                           .arg(describe(source)));
    }
    const int total = qMax(1, m_options.maxUnauthenticated);
    // The overall cap applies to the own user's peers too; oldest(nullptr) takes from the biggest
    // source.
    while (counted(nullptr) >= total)
        admission.evicted << evict(oldest(nullptr), QStringLiteral("The server is busy: %1 connections are waiting to "
                                                                   "authenticate, and this one waited longest")
                                                        .arg(total));
    return admission;
}

bool PeerAuthenticator::isOwn(const PeerSource &source) const
{
    // A remote peer with the same user number is still a stranger; only loopback counts as this
    // machine.
    return source.address.isLoopback() && source.user == m_options.ownUser;
}

int PeerAuthenticator::counted(const PeerSource *source) const
{
    int count = 0;
    for (const Handshake &handshake : m_handshakes)
        count += !handshake.attach && (!source || sameSource(handshake.source, *source));
    return count;
}

quint64 PeerAuthenticator::oldest(const PeerSource *source) const
{
    // Of one source, its oldest; else the oldest of the source with the most handshakes (the
    // oldest of those that hold as many), the server's own user's only when nobody else has any.
    QHash<QString, int> perSource;
    // When any stranger holds a counted handshake, the own user's handshakes are skipped below.
    bool strangers = false;
    for (const Handshake &handshake : m_handshakes) {
        if (handshake.attach)
            continue;
        ++perSource[sourceKey(handshake.source)];
        strangers = strangers || !isOwn(handshake.source);
    }
    quint64 chosen = 0;
    // Starting at -1 makes the first candidate win at once.
    int chosenCount = -1;
    quint64 chosenOrder = 0;
    for (auto it = m_handshakes.cbegin(); it != m_handshakes.cend(); ++it) {
        if (it->attach || (source && !sameSource(it->source, *source)) || (!source && strangers && isOwn(it->source)))
            continue;
        // With a source given, every count is 0, so only age decides. Without one, source A
        // holding 3 and B holding 5 gives B's oldest; if both hold 4, the older of the two wins.
        const int count = source ? 0 : perSource.value(sourceKey(it->source));
        if (count > chosenCount || (count == chosenCount && it->order < chosenOrder)) {
            chosen = it.key();
            chosenCount = count;
            chosenOrder = it->order;
        }
    }
    return chosen;
}

PeerAuthenticator::Eviction PeerAuthenticator::evict(quint64 key, const QString &reason)
{
    // Removed at once; the hello timer for this key later finds nothing and emits nothing.
    m_handshakes.remove(key);
    Eviction eviction;
    eviction.key = key;
    eviction.reason = reason;
    // Reuses refused() so an evicted peer gets the same kind of error reply as a refused one.
    eviction.frame = refused(reason).frames.value(0);
    return eviction;
}

QString PeerAuthenticator::quoted(const QString &text, int maxShown)
{
    QString result = QStringLiteral("\"");
    // Counts UTF-16 units, so a character outside the BMP is two surrogate halves and each is
    // shown escaped.
    for (int i = 0; i < text.size() && i < maxShown; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '"': result += QLatin1String("\\\""); break;
        case '\\': result += QLatin1String("\\\\"); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        case '\t': result += QLatin1String("\\t"); break;
        default:
            // Terminal controls, direction overrides, line separators and halves of pairs
            // could make the line show something else than what was sent.
            switch (c.category()) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Other_Surrogate:
            case QChar::Other_NotAssigned:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                break;
            default: result += c;
            }
        }
    }
    result += QLatin1Char('"');
    // A 300-character text with maxShown 64 shows 64 characters, then "(cut; 300 characters in
    // all)".
    if (text.size() > maxShown)
        result += QStringLiteral(" (cut; %1 characters in all)").arg(text.size());
    return result;
}

QByteArray PeerAuthenticator::begin(quint64 key, bool attach, const PeerSource &source)
{
    // operator[] creates the entry, or overwrites one already under key.
    Handshake &handshake = m_handshakes[key];
    handshake.attach = attach;
    handshake.source = source;
    // Strictly increasing, so lower order means admitted earlier; oldest() relies on this.
    handshake.order = m_nextOrder++;
    // Captures only the key: a handshake that has already ended is not found, and no signal is
    // emitted.
    QTimer::singleShot(m_options.helloTimeoutMs, this, [this, key] {
        if (m_handshakes.remove(key))
            emit handshakeExpired(key, QStringLiteral("no hello within %1 ms").arg(m_options.helloTimeoutMs));
    });
    // The hook of an attach connection speaks first, so its nonce is made in
    // answerHookChallenge().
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
    // Covers keys that expired, were evicted, ended or already got a final verdict.
    const auto it = m_handshakes.find(key);
    if (it == m_handshakes.end())
        return rejected(QStringLiteral("no handshake under way"));
    Verdict verdict;
    // A hook refuses before our proof (it expects none) or, holding another key, after it.
    if (it->attach && header.type == FrameType::ErrorReply)
        verdict = hookRefusal(frame);
    else if (it->attach && !it->provedToHook)
        verdict = answerHookChallenge(&*it, header, frame);
    else if (header.type != FrameType::Hello)
        verdict = rejected(QStringLiteral("%1 frame before hello").arg(Frame::typeName(header.type)));
    else
        verdict = handleHello(*it, frame);
    // Any final verdict forgets the handshake; Pending keeps it for the next frame.
    if (verdict.outcome != Outcome::Pending)
        m_handshakes.erase(m_handshakes.find(key));
    return verdict;
}

PeerAuthenticator::Verdict PeerAuthenticator::answerHookChallenge(Handshake *handshake, const FrameHeader &header,
                                                                  const QByteArray &frame)
{
    QString error;
    ChallengeData challenge;
    // The hook's version must equal this side's exactly.
    if (header.type != FrameType::Challenge || !MessageCodec::decodeChallenge(frame, &challenge, &error)
        || challenge.version != Frame::ProtocolVersion)
        return rejected(QStringLiteral("the attached AUT did not open with a challenge"));
    QByteArray key;
    if (!attachKey(&key, &error))
        return rejected(QStringLiteral("no attach key: %1").arg(error));
    HelloData proof;
    // Signs the hook's nonce with the attach key, then sends our own challenge in the same verdict
    // (hello first), so the hook can prove the key back.
    proof.kind = AsyncIPC::ClientData::AttachingServer;
    proof.name = QStringLiteral("pravikserver");
    proof.proof = HandshakeProof::sign(key, challenge.nonce);
    // From now on, frames other than an error reply go through the hello path.
    handshake->provedToHook = true;
    Verdict verdict;
    verdict.frames << MessageCodec::encodeHello(proof) << this->challenge(handshake);
    return verdict;
}

PeerAuthenticator::Verdict PeerAuthenticator::hookRefusal(const QByteArray &frame)
{
    QString refusal;
    QString error;
    // An error reply that cannot be decoded is reported by its decoding error instead.
    if (!MessageCodec::decodeError(frame, &refusal, &error))
        refusal = error;
    // Keys that differ show only here: where this side's came from is said beside the AUT's
    // own words, which name where its key came from.
    QByteArray key;
    // When this side has a key, the hook has refused it, so the message names where the key came
    // from and shows up to 256 characters of the refusal.
    if (attachKey(&key, &error))
        return rejected(QStringLiteral("the attached AUT refused the server's attach key (the server took its key from "
                                       "%1): %2")
                            .arg(m_attachKeySource, quoted(refusal, 256)));
    return rejected(QStringLiteral("the attached AUT refused the server: %1").arg(quoted(refusal)));
}

PeerAuthenticator::Verdict PeerAuthenticator::handleHello(const Handshake &handshake, const QByteArray &frame)
{
    HelloData hello;
    QString error;
    if (!MessageCodec::decodeHello(frame, &hello, &error))
        return rejected(QStringLiteral("malformed hello: %1").arg(error));
    // A malformed hello is dropped silently, but a version mismatch tells the peer which version
    // is spoken.
    if (hello.version != Frame::ProtocolVersion)
        return refused(QStringLiteral("protocol version %1 is not supported; this server speaks version %2")
                           .arg(hello.version)
                           .arg(Frame::ProtocolVersion));
    if (hello.kind == AsyncIPC::ClientData::Controller) {
        // An attach connection may only end up as a hook.
        if (handshake.attach)
            return rejected(QStringLiteral("an attached AUT introduced itself as a controller"));
        // The proof must sign the nonce sent in this handshake's challenge.
        if (!HandshakeProof::verify(m_options.token, handshake.nonce, hello.proof))
            return refused(QStringLiteral("Authentication failed: controller %1 did not present this server's token")
                               .arg(quoted(hello.name)));
        return proved(Outcome::Controller, hello.name);
    }
    if (hello.kind != AsyncIPC::ClientData::Hook)
        return refused(QStringLiteral("unknown client kind %1").arg(hello.kind));
    return verifyHook(handshake, hello.name, hello.applicationId, hello.proof);
}

PeerAuthenticator::Verdict PeerAuthenticator::verifyHook(const Handshake &handshake, const QString &name,
                                                         int applicationId, const QByteArray &proof)
{
    // An attach connection proves only the attach key and never claims an application id.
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
    return refused(QStringLiteral("Authentication failed: AUT %1 presented neither its launch token nor this "
                                  "server's token")
                       .arg(quoted(name)));
}

bool PeerAuthenticator::attachKey(QByteArray *key, QString *error)
{
    // Looked up only while no key is held. A successful lookup is kept in the options, while a
    // failed one is retried on the next call.
    if (m_options.attachKey.isEmpty() && !AccessToken::attachKey(&m_options.attachKey, error, &m_attachKeySource))
        return false;
    // With no source recorded, the key is described as given in the options.
    if (m_attachKeySource.isEmpty())
        m_attachKeySource = QStringLiteral("its options");
    *key = m_options.attachKey;
    return true;
}

QByteArray PeerAuthenticator::issueLaunchToken(int applicationId)
{
    // insert() replaces any earlier token for the same id, so only the newest proves it.
    const QByteArray token = AccessToken::generate();
    m_launchTokens.insert(applicationId, token);
    return token;
}

} // namespace Pravik
