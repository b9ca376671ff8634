#pragma once

#include "ipc/ipcexport.h"

#include "ipc/argumentlist.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

// The IPC messages of a trace: a picture of the application after each input action, taken
// by the hook once the action's answer has gone out and sent to the runner on its own, so
// that the script never waits for it. Each picture carries only what changed since the one
// before it on the same connection.
namespace Pravik::TraceMessages {

// Runner to AUT, a call (first number) -> true: the trace starts afresh; a picture of the
// application as it is now follows with that number, and one after each later input action,
// numbered on from it.
inline const QString StartName = QStringLiteral("startTrace");
// Runner to AUT, a call () -> true, answered once every picture taken before it has been sent.
inline const QString FlushName = QStringLiteral("flushTrace");
// AUT to runner, a send of one byte array: one or more pictures in the order taken, each
// eight 32-bit little-endian numbers (its number, width, height, the changed rectangle's x,
// y, width and height, and the byte count of its pixels) followed by its pixels. Packed
// rather than as eight values each: a picture of a click is a few hundred bytes, and
// packing and unpacking a value each cost more than the picture.
inline const QString PictureName = QStringLiteral("tracePicture");

// Larger pictures are refused: no screen is that big, and a peer must not make the runner
// allocate what it names.
constexpr int MaximumSide = 16384;

struct PRAVIK_IPC_EXPORT Picture
{
    uint number = 0;
    // The whole picture's size.
    QSize size;
    // What differs from the previous picture: all of it for the first picture and after a
    // change of size; empty when nothing changed.
    QRect changed;
    // The changed rectangle's rows, 32-bit pixels (0xffRRGGBB), as they are or as runs
    // (encodeRuns) against the rows the previous picture has there; runs never have the size
    // of the rows.
    QByteArray pixels;
};

// Rows of pixels as runs, for a changed rectangle of which much is unchanged or of one colour:
// 32-bit words in the machine's byte order, as the pixels are. Each run is a word, its two top
// bits the kind and the rest a count of pixels: kept (as the previous picture has them), one
// colour (the pixel follows) or as they are (the pixels follow). Coding and decoding take a
// pass over the pixels; unchanged stretches are compared a block at a time.
enum class PixelRun : quint32 { Kept = 0, Repeated = 1, Literal = 2 };
// now and before (null: no previous picture, nothing kept) hold count pixels each.
PRAVIK_IPC_EXPORT QByteArray encodeRuns(const quint32 *now, const quint32 *before, qsizetype count);
// Lays the runs over pixels (count of them, what the previous picture has there); false, with
// pixels partly written, when the runs are malformed or do not cover exactly count pixels.
PRAVIK_IPC_EXPORT bool decodeRuns(const QByteArray &runs, quint32 *pixels, qsizetype count);

PRAVIK_IPC_EXPORT ArgumentList picture(const Picture &picture);
PRAVIK_IPC_EXPORT ArgumentList pictures(const std::vector<Picture> &pictures);
// False unless the list is one byte array of one or more pictures: a size beyond MaximumSide,
// a changed rectangle outside its picture, or bytes cut short or left over refuse them all.
PRAVIK_IPC_EXPORT bool decodePictures(const ArgumentList &args, std::vector<Picture> *out);
// decodePictures of exactly one picture.
PRAVIK_IPC_EXPORT bool decodePicture(const ArgumentList &args, Picture *out);

} // namespace Pravik::TraceMessages
