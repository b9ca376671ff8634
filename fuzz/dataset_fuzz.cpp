/*
 * Parses arbitrary UTF-8 text as a dataset in CSV and then TSV form. Failures must name the
 * source, and a successful parse must give a rectangular table that keeps its field names and
 * values when written and read back in both formats.
 */
#include "interpreter/dataset.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void check(const QString &text, Pravik::Dataset::Format format)
{
    // The source name "f" is what the error check below expects as the prefix "f:".
    const Pravik::FunctionCallResult<Pravik::Dataset> dataset = Pravik::Dataset::fromText(text, format, QStringLiteral("f"));
    if (dataset.failed()) {
        // Every error names the source and a line.
        if (!dataset.errorText().startsWith(QLatin1String("f:")))
            __builtin_trap();
        return;
    }
    const int fieldCount = dataset.value().fieldNames().size();
    // A table that parses must have at least one field; zero fields traps.
    if (fieldCount == 0)
        __builtin_trap();
    for (const Pravik::DatasetRecord &record : dataset.value().records()) {
        // Each record must hold exactly one value per field and a line number of at least 2.
        if (record.values().size() != fieldCount || record.lineNumber() < 2)
            __builtin_trap();
    }
    // What toText writes reads back to the same table, in either format.
    for (const Pravik::Dataset::Format out : {Pravik::Dataset::Format::Tsv, Pravik::Dataset::Format::Csv}) {
        // The reread uses the call's default source name, and only field names, record count and
        // values are compared, not line numbers.
        const Pravik::FunctionCallResult<Pravik::Dataset> reread = Pravik::Dataset::fromText(dataset.value().toText(out), out);
        if (reread.failed() || reread.value().fieldNames() != dataset.value().fieldNames()
            || reread.value().size() != dataset.value().size())
            __builtin_trap();
        for (int i = 0; i < dataset.value().size(); ++i) {
            if (reread.value().records().at(i).values() != dataset.value().records().at(i).values())
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // The same text goes through both formats, so tab-separated input is also read as CSV and the
    // other way round.
    check(text, Pravik::Dataset::Format::Csv);
    check(text, Pravik::Dataset::Format::Tsv);
    return 0;
}
