#pragma once

#include "ipc/ipcexport.h"

#include <QByteArray>

namespace Pravik::HandshakeProof {

// A fresh nonce for a challenge: each connection signs a different one, so a proof
// overheard on one connection opens no other.
PRAVIK_IPC_EXPORT QByteArray newNonce();
// The secret's signature of the nonce (HMAC-SHA256). The secret itself never travels.
PRAVIK_IPC_EXPORT QByteArray sign(const QByteArray &secret, const QByteArray &nonce);
// True when proof is sign(secret, nonce); never for an empty secret or nonce. Takes the same
// time wherever the proof differs.
PRAVIK_IPC_EXPORT bool verify(const QByteArray &secret, const QByteArray &nonce, const QByteArray &proof);

} // namespace Pravik::HandshakeProof
