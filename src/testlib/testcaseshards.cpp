/*
 * Splits a suite's selected test cases into shards, optionally balanced by durations from an
 * earlier json report. durationsFromReport() reads the report through JsonReportReader and sums
 * seconds per name. shard() turns the names and those durations into the members of one shard.
 * parse() reads the "i/n" text that gives the index and count passed to shard().
 */
#include "testlib/testcaseshards.h"

#include "testlib/jsonreportreader.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace Pravik {

namespace TestCaseShards {

FunctionCallResult<QHash<QString, double>> durationsFromReport(const QByteArray &json)
{
    const FunctionCallResult<TestRunRecord> read = JsonReportReader::read(json);
    if (read.failed())
        return FunctionCallResult<QHash<QString, double>>::failure(read.errorText());
    QHash<QString, double> durations;
    for (const TestCaseRecord &testCase : read.value().testCases)
        durations[testCase.name] += testCase.durationSeconds();
    return durations;
}

QStringList shard(const QStringList &names, int index, int count, const QHash<QString, double> &durations)
{
    if (count <= 1)
        return names;
    // Sorting, then removing duplicates, makes the deal independent of the order of names;
    // std::unique only removes adjacent duplicates, so it needs the sort first.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    QSet<QString> members;
    if (durations.isEmpty()) {
        // Round-robin over the sorted names: with count 3, shard 2 gets the zero-based entries 1,
        // 4, 7 and so on.
        for (int i = index - 1; i < sorted.size(); i += count)
            members.insert(sorted.at(i));
    } else {
        double known = 0;
        int knownCount = 0;
        for (const QString &name : qAsConst(sorted)) {
            const auto it = durations.constFind(name);
            if (it != durations.constEnd()) {
                known += it.value();
                ++knownCount;
            }
        }
        // Unknown names cost the mean of the known ones, so known times of 4 s and 2 s give the
        // rest 3 s each. With no known name at all, every name costs 1.0.
        const double unknown = knownCount > 0 ? known / knownCount : 1.0;
        std::vector<std::pair<double, QString>> costs;
        for (const QString &name : qAsConst(sorted))
            costs.emplace_back(qMax(0.0, durations.value(name, unknown)), name);
        // Longest first; equal ones by name, so that every machine deals them alike.
        std::stable_sort(costs.begin(), costs.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        std::vector<double> loads(size_t(count), 0.0);
        for (const auto &[cost, name] : costs) {
            const auto lightest = std::min_element(loads.begin(), loads.end());
            *lightest += cost;
            // Loads are tracked for all shards although only one index is kept, so every machine
            // replays the same dealing. min_element returns the first of equal loads, which sends
            // ties to the lower shard.
            if (lightest - loads.begin() == index - 1)
                members.insert(name);
        }
    }

    QStringList selected;
    for (const QString &name : names) {
        // remove() succeeds only for the first occurrence, so a name repeated in names appears
        // once, in its first position.
        if (members.remove(name))
            selected << name;
    }
    return selected;
}

bool parse(const QString &text, int *index, int *count)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return false;
    bool indexOk = false, countOk = false;
    const int i = text.left(slash).toInt(&indexOk, 10);
    const int n = text.mid(slash + 1).toInt(&countOk, 10);
    // A slash at position 0 or no slash at all is already rejected above. Here both parts must be
    // decimal integers with 1 <= i <= n, and a leading '+', which toInt accepts, is refused
    // explicitly.
    if (!indexOk || !countOk || n < 1 || i < 1 || i > n || text.left(slash).startsWith(QLatin1Char('+'))
        || text.mid(slash + 1).startsWith(QLatin1Char('+')))
        return false;
    *index = i;
    *count = n;
    return true;
}

} // namespace TestCaseShards

} // namespace Pravik
