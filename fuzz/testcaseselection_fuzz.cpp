// Test case selection from a suite run's --testcase, --skip-testcase and --tags values and
// the tags of config.xml files. Input: "filters|tags|suite|requested|skipped|seed", each list
// separated by ";".

#include "testlib/testcaseselection.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

// A false condition traps, which libFuzzer reports as a crash for this input.
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Pravik;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QStringList parts = text.split(QLatin1Char('|'));
    // A missing part gives an empty list, so "a;b|x" has filters a and b, tags x, and no suite,
    // requested or skipped names.
    const auto list = [&parts](int index) {
        return parts.value(index).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    };
    const QStringList filters = list(0), tags = list(1), suite = list(2), requested = list(3), skipped = list(4);

    // An empty filter must match whatever tags a test case has.
    check(TestCaseSelection::tagsMatch({}, tags));
    for (const QString &tag : tags) {
        // A plain tag that a test case has is always met, its negation never.
        const QString plain = tag.trimmed();
        // Tags with a comma, a leading "~" or "!", or "@" alone are skipped, as they do not read
        // as one plain tag.
        if (plain.isEmpty() || plain.contains(QLatin1Char(',')) || plain.startsWith(QLatin1Char('~'))
            || plain.startsWith(QLatin1Char('!')) || plain == QLatin1String("@"))
            continue;
        check(TestCaseSelection::tagsMatch({plain}, tags));
        check(!TestCaseSelection::tagsMatch({QLatin1Char('~') + plain}, tags));
    }

    // Every test case gets the same tags.
    const QStringList selected = TestCaseSelection::select(suite, requested, skipped, filters,
                                                           [&tags](const QString &) { return tags; });
    QSet<QString> seen;
    for (const QString &name : selected) {
        check(!seen.contains(name));
        seen.insert(name);
    }

    // A missing or non-numeric seed reads as 0.
    const quint32 seed = parts.value(5).toUInt();
    QStringList shuffled = TestCaseSelection::shuffled(selected, seed);
    // The same seed must give the same order.
    check(TestCaseSelection::shuffled(selected, seed) == shuffled);
    QStringList sortedSelected = selected;
    sortedSelected.sort();
    shuffled.sort();
    // Equal once sorted means the shuffle has the same names, each as often, as the selection.
    check(shuffled == sortedSelected);
    return 0;
}
