#include "shared/referenceexpansion.h"

#include <algorithm>
#include <vector>

namespace Pravik {

bool expandReferences(QString &text, const std::function<QString(const QString &name)> &lookup,
                      DoubleDollar doubleDollar)
{
    // The scan never returns to text it has passed, but it does read what a replacement
    // brought in. A name whose value refers to itself, directly or through others, would
    // then be expanded forever, so a reference is left alone inside text that an expansion
    // of the same name produced. Each piece of brought-in text records the chain of names
    // that produced it.
    struct Origin
    {
        int parent;
        QString name;
    };
    struct Char
    {
        QChar c;
        int origin; // index into origins, -1 for the text as given
    };
    std::vector<Origin> origins;
    // The text still to scan, reversed: a replacement goes where the scan goes on at the
    // cost of its own length, whatever the length of the text.
    std::vector<Char> rest;
    std::vector<size_t> closers; // positions of ')' in rest, ascending
    QString done;

    const auto push = [&](QChar c, int origin) {
        if (c == QLatin1Char(')'))
            closers.push_back(rest.size());
        rest.push_back({c, origin});
    };
    const auto pop = [&]() {
        const Char top = rest.back();
        rest.pop_back();
        if (top.c == QLatin1Char(')'))
            closers.pop_back();
        return top;
    };
    const auto isExpanding = [&](int origin, const QString &name) {
        for (; origin >= 0; origin = origins[size_t(origin)].parent) {
            if (origins[size_t(origin)].name == name)
                return true;
        }
        return false;
    };

    for (int i = text.size() - 1; i >= 0; --i)
        push(text.at(i), -1);
    while (!rest.empty()) {
        const Char dollar = pop();
        done += dollar.c;
        if (dollar.c != QLatin1Char('$') || rest.empty())
            continue;
        if (doubleDollar == DoubleDollar::MeansDollar && rest.back().c == QLatin1Char('$')) {
            pop();
            continue;
        }
        if (rest.back().c != QLatin1Char('('))
            continue;
        if (closers.empty())
            break;
        const size_t open = rest.size() - 1;
        const size_t close = closers.back();
        QString name;
        for (size_t i = open - 1; i > close; --i)
            name += rest[i].c;
        const QString replacement = isExpanding(dollar.origin, name) ? QString() : lookup(name);
        if (replacement.isEmpty()) {
            // The reference stays; the scan goes on after "$(".
            done += pop().c;
            continue;
        }
        const size_t referenceLength = open - close + 2; // "$(" name ")", "$" already done
        const size_t newLength =
            size_t(done.size()) + rest.size() - referenceLength + size_t(replacement.size());
        if (size_t(replacement.size()) > referenceLength && newLength > size_t(maxExpandedReferenceLength))
            return false;
        done.chop(1);
        for (size_t i = 1; i < referenceLength; ++i)
            pop();
        origins.push_back({dollar.origin, name});
        const int origin = int(origins.size()) - 1;
        for (int i = int(replacement.size()) - 1; i >= 0; --i)
            push(replacement.at(i), origin);
        // A one-character replacement must not hide the reference that follows it.
        for (int i = 0; i < std::min(2, int(replacement.size())); ++i)
            done += pop().c;
    }
    while (!rest.empty())
        done += pop().c;
    text = done;
    return true;
}

} // namespace Pravik
