/*
 * Makes challenge nonces from the system random generator, and signs or checks them with
 * HMAC-SHA256 keyed by a shared secret.
 */
#include "ipc/handshakeproof.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace Pravik::HandshakeProof {

QByteArray newNonce()
{
    // Eight 32-bit words make a 32-byte nonce.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words);
}

QByteArray sign(const QByteArray &secret, const QByteArray &nonce)
{
    return QMessageAuthenticationCode::hash(nonce, secret, QCryptographicHash::Sha256);
}

bool verify(const QByteArray &secret, const QByteArray &nonce, const QByteArray &proof)
{
    if (secret.isEmpty() || nonce.isEmpty())
        return false;
    const QByteArray expected = sign(secret, nonce);
    if (proof.size() != expected.size())
        return false;
    unsigned char difference = 0;
    // Every byte is compared and the differences are OR-ed together, with no early exit at the
    // first mismatch.
    for (int i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected.at(i) ^ proof.at(i));
    return difference == 0;
}

} // namespace Pravik::HandshakeProof
