/*
 * Parses filter text, one pattern a line, into anchored regular expressions, loads that text from
 * a file of at most 1 MiB, and decides whether a name is hidden. fromText turns each non-blank,
 * non-comment line into a Filter and stops at the first bad line, reporting where it is.
 * loadSpyFilters reads a file and hands its UTF-8 text to fromText; the overload without a file
 * name reads the default file and falls back to an empty list. filterListMatch walks the filters
 * in order, so the last one that matches decides.
 */
#include "interpreter/spyfilters.h"

#include "shared/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Pravik {

namespace {

// Files above this many bytes (1048576) are refused before they are opened.
constexpr qint64 MaximumFileSize = 1024 * 1024;

// Converts a wildcard to regex text: '*' becomes ".*", '?' becomes '.', and every other character
// is escaped, so "a.b*" becomes "a\.b.*". The caller anchors the result.
QString wildcardPattern(const QString &wildcard)
{
    QString pattern;
    for (const QChar c : wildcard) {
        if (c == QLatin1Char('*'))
            pattern += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    return pattern;
}

} // namespace

FunctionCallResult<SpyFilterList> SpyFilterList::fromText(const QString &text, const QString &sourceName)
{
    SpyFilterList list;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i).trimmed();
        // A byte order mark left at the start of the text would otherwise become part of the first
        // pattern.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Filter filter;
        if (line.startsWith(QLatin1Char('!'))) {
            filter.exception = true;
            line = line.mid(1);
        }
        QString pattern;
        // "*" is any text, line breaks included.
        QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
        // A leading backslash is dropped and the rest is read as a wildcard, so a name that begins
        // with '!' or "re:" can still be written as a plain pattern.
        if (line.startsWith(QLatin1Char('\\'))) {
            pattern = wildcardPattern(line.mid(1));
        } else if (line.startsWith(QLatin1String("re:"))) {
            pattern = line.mid(3);
            options = QRegularExpression::NoPatternOption;
        } else {
            pattern = wildcardPattern(line);
        }
        // Anchoring makes every pattern match the whole name, so "qt_*" does not hide "myqt_x".
        filter.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
        if (pattern.isEmpty() || !filter.pattern.isValid()) {
            const QString where = sourceName.isEmpty() ? QStringLiteral("line %1").arg(i + 1)
                                                       : QStringLiteral("%1:%2").arg(sourceName).arg(i + 1);
            const QString reason = pattern.isEmpty() ? QStringLiteral("empty pattern") : filter.pattern.errorString();
            return FunctionCallResult<SpyFilterList>::failure(QStringLiteral("%1: %2").arg(where, reason));
        }
        filter.pattern.optimize();
        list.m_filters.append(filter);
    }
    return list;
}

QString defaultSpyFiltersFileName()
{
    return QDir(Settings::userSettingsDirectory()).filePath(QStringLiteral("spyfilters.txt"));
}

FunctionCallResult<SpyFilterList> loadSpyFilters(const QString &fileName)
{
    const QFileInfo info(fileName);
    // A missing file means no filtering, not a failure.
    if (!info.exists())
        return SpyFilterList();
    if (!info.isFile())
        return FunctionCallResult<SpyFilterList>::failure(QStringLiteral("%1: not a regular file").arg(fileName));
    if (info.size() > MaximumFileSize)
        return FunctionCallResult<SpyFilterList>::failure(
            QStringLiteral("%1: larger than %2 bytes").arg(fileName).arg(MaximumFileSize));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FunctionCallResult<SpyFilterList>::failure(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    return SpyFilterList::fromText(QString::fromUtf8(file.readAll()), fileName);
}

SpyFilterList loadSpyFilters(QString *error)
{
    FunctionCallResult<SpyFilterList> list = loadSpyFilters(defaultSpyFiltersFileName());
    // error is written whenever it is given, with whatever error text the result holds.
    if (error)
        *error = list.errorText();
    return list.failed() ? SpyFilterList() : list.takeValue();
}

bool filterListMatch(const SpyFilterList &filters, const QString &name)
{
    bool hidden = false;
    for (const SpyFilterList::Filter &filter : filters.filters()) {
        // A filter that could not change hidden is not matched at all, which saves the regex work.
        // With "qt_*" then "!qt_spin*", "qt_spinbox" is hidden by the first line and shown again
        // by the second, while "qt_x" stays hidden.
        if (hidden != !filter.exception && filter.pattern.match(name).hasMatch())
            hidden = !filter.exception;
    }
    return hidden;
}

} // namespace Pravik
