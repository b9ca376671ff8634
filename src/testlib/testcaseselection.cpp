/*
 * Chooses and orders the test cases of a suite run. select() builds the candidates from the suite
 * order and the requested names, then takes away skipped names, duplicates and test cases whose
 * tags fail the filters. shuffled() permutes a list reproducibly from a seed. Before any
 * comparison, entries are reduced to their directory name, and tags are trimmed, lose one leading
 * '@' and are case-folded.
 */
#include "testlib/testcaseselection.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <random>

namespace Pravik::TestCaseSelection {

namespace {

QString normalisedTag(QString tag)
{
    tag = tag.trimmed();
    if (tag.startsWith(QLatin1Char('@')))
        tag.remove(0, 1);
    return tag.toCaseFolded();
}

QString directoryName(const QString &entry)
{
    return QFileInfo(QDir::cleanPath(entry)).fileName();
}

// Unbiased number in [0, bound) from the raw generator output.
quint32 below(std::mt19937 &generator, quint32 bound)
{
    // limit is the largest multiple of bound not above the quint32 maximum; redrawing values at or
    // above it gives every remainder equally many raw values. For bound 3 the maximum 4294967295
    // is itself a multiple of 3, so only that one value is redrawn.
    const quint32 limit = quint32(0xFFFFFFFFu) - quint32(0xFFFFFFFFu) % bound;
    quint32 value = 0;
    do {
        value = quint32(generator());
    } while (value >= limit);
    return value % bound;
}

} // namespace

bool tagsMatch(const QStringList &filters, const QStringList &tags)
{
    QSet<QString> have;
    for (const QString &tag : tags)
        have.insert(normalisedTag(tag));

    for (const QString &filter : filters) {
        bool anyAlternative = false;
        bool met = false;
        for (const QString &alternative : filter.split(QLatin1Char(','))) {
            QString tag = alternative.trimmed();
            const bool negated = tag.startsWith(QLatin1Char('~')) || tag.startsWith(QLatin1Char('!'));
            if (negated)
                tag.remove(0, 1);
            tag = normalisedTag(tag);
            // An alternative that is empty after stripping, such as "~" or the part after a
            // trailing comma, is ignored. A filter made only of such alternatives never excludes
            // anything.
            if (tag.isEmpty())
                continue;
            anyAlternative = true;
            // A plain tag is met when present and a negated one when absent; one met alternative
            // satisfies the whole filter.
            if (have.contains(tag) != negated) {
                met = true;
                break;
            }
        }
        if (anyAlternative && !met)
            return false;
    }
    return true;
}

QStringList select(const QStringList &suiteOrder, const QStringList &requested, const QStringList &skipped,
                   const QStringList &tagFilters, const std::function<QStringList(const QString &)> &tagsOf)
{
    QStringList candidates;
    if (requested.isEmpty()) {
        candidates = suiteOrder;
    } else {
        QStringList wanted;
        for (const QString &entry : requested)
            wanted << directoryName(entry);
        for (const QString &name : suiteOrder) {
            if (wanted.contains(name))
                candidates << name;
        }
        for (const QString &name : qAsConst(wanted)) {
            if (!suiteOrder.contains(name))
                candidates << name;
        }
    }

    QSet<QString> skip;
    for (const QString &entry : skipped)
        skip.insert(directoryName(entry));

    QStringList selected;
    QSet<QString> seen;
    for (const QString &name : qAsConst(candidates)) {
        // seen is filled before the tag check, so a duplicate is dropped whether or not it passed
        // the filters. tagsOf is called at most once per name, and only when there are filters.
        if (name.isEmpty() || seen.contains(name) || skip.contains(name))
            continue;
        seen.insert(name);
        if (!tagFilters.isEmpty() && !tagsMatch(tagFilters, tagsOf(name)))
            continue;
        selected << name;
    }
    return selected;
}

QStringList shuffled(QStringList names, quint32 seed)
{
    std::mt19937 generator(seed);
    // The shuffle works from the back: position i swaps with a draw from [0, i], so a fixed seed
    // always yields the same permutation.
    for (int i = names.size() - 1; i > 0; --i)
        names.swapItemsAt(i, int(below(generator, quint32(i) + 1)));
    return names;
}

} // namespace Pravik::TestCaseSelection
