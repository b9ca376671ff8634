// Coverage reports are read back from the result folders of earlier runs, and anyone may have
// written them: reading any bytes must be safe, and what reads must write a report that reads
// again with the same tree and counts. The second writing is checked to stay the same: text
// that the XML rules normalise (a carriage return read from "&#13;") changes once, never again.

#include "shared/coveragexml.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

using Pravik::CoverageElement;
using Records = std::vector<CoverageElement>;

Pravik::FunctionCallResult<Records> read(const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    return Pravik::CoverageXml::read(&buffer);
}

QByteArray write(const Records &roots)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (Pravik::CoverageXml::write(&buffer, roots).failed())
        __builtin_trap();
    return buffer.data();
}

bool sameTreeAndCounts(const Records &a, const Records &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].usage != b[i].usage || a[i].geometry != b[i].geometry
            || !sameTreeAndCounts(a[i].children, b[i].children))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Pravik::FunctionCallResult<Records> first = read(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (first.failed())
        return 0;
    const QByteArray written = write(first.value());
    const Pravik::FunctionCallResult<Records> second = read(written);
    if (second.failed() || !sameTreeAndCounts(first.value(), second.value()))
        __builtin_trap();
    const QByteArray again = write(second.value());
    const Pravik::FunctionCallResult<Records> third = read(again);
    if (third.failed() || write(third.value()) != again)
        __builtin_trap();
    return 0;
}
