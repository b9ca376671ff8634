#pragma once

#include "shared/sharedexport.h"

#include <QByteArray>
#include <QString>

namespace Pravik {

// How file transfers between a runner and a server carry bytes inside a string: "1" for an
// even byte count, "0" for an odd one, then one character per two bytes, the first byte in
// the low eight bits. An odd count ends with a character holding the last byte alone.
namespace FileChunk {

// The most bytes one transfer request carries.
constexpr int ChunkSize = 0x10000;

PRAVIK_SHARED_EXPORT QString encode(const QByteArray &bytes);
// False for text that no byte array encodes to (empty, a wrong first character, an odd
// count without its last byte, a last byte above 0xff); *bytes is then unspecified.
PRAVIK_SHARED_EXPORT bool decode(const QString &text, QByteArray *bytes);

} // namespace FileChunk

} // namespace Pravik
