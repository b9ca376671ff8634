#include "runner/environmentfile.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace Pravik {

namespace {

// Linux refuses a single environment string longer than this (MAX_ARG_STRLEN), so a
// longer value could never reach the application. The limit also stops references that
// multiply each other from growing a value until memory runs out.
constexpr int s_maxExpandedLength = 128 * 1024;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

EnvironmentFile::EnvironmentFile(const QString &path, bool splitValues)
    : m_path(path)
    , m_splitValues(splitValues)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_errorText = QStringLiteral("Couldn't open '%1' for reading.").arg(path);
        return;
    }
    parse(QString::fromUtf8(file.readAll()));
}

void EnvironmentFile::parse(const QString &text)
{
    const int length = text.size();
    int position = 0;
    // Counts entries rather than lines of the file: comment and empty lines are left out.
    int line = 1;
    int entryStart = 0;
    while (position < length) {
        const QChar c = text.at(position);
        if (isBlank(c) || c == QLatin1Char('\n')) {
            ++position;
            continue;
        }
        if (c == QLatin1Char('#')) {
            const int lineEnd = text.indexOf(QLatin1Char('\n'), position);
            if (lineEnd < 0)
                return;
            position = lineEnd + 1;
            continue;
        }

        const int keyStart = position;
        while (position < length && !isBlank(text.at(position)) && text.at(position) != QLatin1Char('='))
            ++position;
        const QString key = text.mid(keyStart, position - keyStart);
        while (position < length && isBlank(text.at(position)))
            ++position;
        if (position == length) {
            m_errorText = m_path + QLatin1String(": Unexpected end of file (key without a value)");
            return;
        }
        if (text.at(position) != QLatin1Char('=')) {
            m_errorText = QStringLiteral("%1: Syntax error in line %2, column %3. Expected '='")
                              .arg(m_path)
                              .arg(line)
                              .arg(position - entryStart + 1);
            return;
        }
        ++position;
        while (position < length && isBlank(text.at(position)))
            ++position;

        int valueEnd = text.indexOf(QLatin1Char('\n'), position);
        if (valueEnd < 0)
            valueEnd = length;
        QString value = text.mid(position, valueEnd - position);
        const int valueLine = line;
        position = valueEnd;
        if (position < length) {
            ++position;
            ++line;
            entryStart = position;
        }

        if (!expandReferences(value)) {
            m_errorText = QStringLiteral("%1: Value of '%2' in line %3 grows beyond %4 characters when its "
                                         "references are expanded")
                              .arg(m_path, key)
                              .arg(valueLine)
                              .arg(s_maxExpandedLength);
            return;
        }
        m_entries.insert(key, m_splitValues ? value.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                            : QStringList(value));
    }
}

QString EnvironmentFile::lookup(const QString &name) const
{
    const auto entry = m_entries.constFind(name);
    if (entry != m_entries.cend() && !entry->isEmpty())
        return entry->constFirst();
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

bool EnvironmentFile::expandReferences(QString &value) const
{
    // The scan never returns to text it has passed, but it does read what a replacement
    // brought in. An entry whose value still holds a reference to itself, or variables
    // that refer to each other, would then be expanded forever, so a reference is left
    // alone inside text that an expansion of the same name produced. Each piece of
    // brought-in text records the chain of names that produced it.
    struct Origin
    {
        int parent;
        QString name;
    };
    struct Char
    {
        QChar c;
        int origin; // index into origins, -1 for the value as read
    };
    std::vector<Origin> origins;
    // The text still to scan, reversed: a replacement goes where the scan goes on at the
    // cost of its own length, whatever the length of the value.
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

    for (int i = value.size() - 1; i >= 0; --i)
        push(value.at(i), -1);
    while (!rest.empty()) {
        const Char dollar = pop();
        done += dollar.c;
        if (dollar.c != QLatin1Char('$') || rest.empty() || rest.back().c != QLatin1Char('('))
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
        if (size_t(replacement.size()) > referenceLength && newLength > size_t(s_maxExpandedLength))
            return false;
        done.chop(1);
        for (size_t i = 1; i < referenceLength; ++i)
            pop();
        origins.push_back({dollar.origin, name});
        const int origin = int(origins.size()) - 1;
        for (int i = replacement.size() - 1; i >= 0; --i)
            push(replacement.at(i), origin);
        // The scan goes on two characters into the replacement, but never past its end:
        // a one-character value must not hide the reference that follows it.
        for (int i = 0; i < std::min(2, replacement.size()); ++i)
            done += pop().c;
    }
    while (!rest.empty())
        done += pop().c;
    value = done;
    return true;
}

} // namespace Pravik
