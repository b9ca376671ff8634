/*
 * Loads one settings file into a map of groups, each a map from normalised key to raw value text,
 * and writes that map back as a whole. parse() runs from every constructor, and flush() runs from
 * the destructor once a setter or removeEntry() has marked the object dirty; both consult
 * SettingsTrust first. Writers store ints and bools plain and strings through quoteString().
 * Readers undo the quoting through unquoteStringList() and, when expansion is on, replace
 * environment references afterwards. Problems become warnings, and each reader falls back to its
 * default.
 */
#include "shared/settings.h"

#include "shared/filereplacement.h"
#include "shared/referenceexpansion.h"
#include "shared/settingstrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Pravik {

namespace {

void warn(const QString &message)
{
    qWarning("%s", qUtf8Printable(message));
}

// The lookup for expandReferences(): an unset variable and an empty one both give empty text,
// which leaves the reference as written.
QString environmentValue(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

} // namespace

Settings::Settings(const QString &path)
    : m_path(path)
{
    // A missing file, a distrusted one or one that fails to open leaves the object empty and not
    // dirty.
    parse();
}

Settings::Settings(const QString &directory, const QString &fileName)
    : Settings(directory + QLatin1Char('/') + fileName)
{
}

Settings::Settings(int kind)
    : Settings(filePath(kind))
{
}

Settings::~Settings()
{
    // A failed write here shows only as flush()'s own warning.
    if (m_dirty)
        flush();
}

QString Settings::userSettingsLocation()
{
    QString directory = QString::fromLocal8Bit(qgetenv("PRAVIK_USER_SETTINGS_DIR"));
    if (directory.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // An empty standard location falls back to ~/.config, so the result is never just the
        // suffix.
        if (base.isEmpty())
            base = QDir::homePath() + QLatin1String("/.config");
        directory = base + QLatin1String("/morvantic/Pravik");
    }
    return directory;
}

QString Settings::userSettingsDirectory()
{
    const QString directory = userSettingsLocation();
    // mkpath() also creates missing parents; the path is returned whether or not creation
    // succeeded.
    QDir().mkpath(directory);
    return directory;
}

QString Settings::settingsDirectory()
{
    // Only the parent folder is created here; flush() creates ver1 when it writes the first file.
    return userSettingsDirectory() + QLatin1String("/ver1");
}

QString Settings::fileName(int kind)
{
    switch (kind) {
    case Server:
        return QStringLiteral("server.ini");
    case WebWrapper:
        return QStringLiteral("webwrapper.ini");
    case TkWrapper:
        return QStringLiteral("tkwrapper.ini");
    case Paths:
        return QStringLiteral("paths.ini");
    case Ocr:
        return QStringLiteral("ocr.ini");
    case ResultBayCommand:
        return QStringLiteral("resultbaycmd.ini");
    }
    // Reached for any int outside Kind, since the switch has no default.
    return QString();
}

QString Settings::filePath(int kind)
{
    return settingsDirectory() + QLatin1Char('/') + fileName(kind);
}

QString Settings::normalizeKey(const QString &key)
{
    // Nearly every key is normal already; spare it the copies.
    const bool isNormal = !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
        && !key.contains(QLatin1Char('=')) && !key.contains(QLatin1String("//"));
    if (isNormal)
        return key;
    QString result = key;
    if (result.startsWith(QLatin1Char('/')))
        result.remove(0, 1);
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    // Example: "/net=host/" loses its outer slashes and becomes "net_host".
    result.replace(QLatin1Char('='), QLatin1Char('_'));
    result.replace(QLatin1String("//"), QLatin1String("/"));
    return result;
}

// Makes exactly the escapes that unquoteStringList() accepts, so writeString() followed by
// readString() gives the text back; every other character, non-ASCII included, passes unchanged.
QString Settings::quoteString(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t':
            result += QLatin1String("\\t");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '"':
            result += QLatin1String("\\\"");
            break;
        case '\\':
            result += QLatin1String("\\\\");
            break;
        default:
            result += c;
        }
    }
    result += QLatin1Char('"');
    return result;
}

void Settings::parse()
{
    // A file that does not exist yet is not an error: the object starts empty and flush() creates
    // the file.
    if (!QFile::exists(m_path))
        return;
    const QString distrust = SettingsTrust::distrust(m_path);
    if (!distrust.isEmpty()) {
        warn(QStringLiteral("Pravik::Settings::parse: refusing to read %1: %2").arg(m_path, distrust));
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        warn(QStringLiteral("Pravik::Settings::parse: could not open file `%1' for reading").arg(m_path));
        return;
    }
    // The content is decoded as UTF-8 in one piece and split at '\n' by hand; Text mode has
    // already turned CRLF into '\n'.
    const QString content = QString::fromUtf8(file.readAll());

    // Stays valid while other groups are added: the map is not shared during parsing.
    auto group = m_groups.end();
    int lineStart = 0;
    // The <= gives one last pass for text after the final newline; with "a=1\n" (size 4) that pass
    // reads an empty line and ends with lineStart 5.
    while (lineStart <= content.size()) {
        int lineEnd = content.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = content.size();
        const QStringView line = QStringView(content).mid(lineStart, lineEnd - lineStart).trimmed();
        lineStart = lineEnd + 1;
        // Lines are trimmed first, so an indented '#' or '[' still counts.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            QStringView name = line.mid(1);
            // A missing ']' is tolerated: "[net" names the group "net".
            if (name.endsWith(QLatin1Char(']')))
                name.chop(1);
            // insert() replaces an existing group, so a second header with the same name drops the
            // entries read under the first.
            group = m_groups.insert(name.toString(), {});
            continue;
        }
        if (group == m_groups.end()) {
            warn(QStringLiteral("Pravik::Settings::parse: in file %1: line `%2' not in a group")
                     .arg(m_path, line));
            // Parsing stops here and keeps what was read before this line; reads of later entries
            // get their defaults.
            return;
        }
        const int equals = int(line.indexOf(QLatin1Char('=')));
        if (equals < 0) {
            warn(QStringLiteral("Pravik::Settings::parse: in file %1: corrupted line `%2' in group `%3'")
                     .arg(m_path, line, group.key()));
            return;
        }
        // Only the key is trimmed and normalised; the value keeps the space after '=', so "k = 5"
        // stores " 5", which the typed readers trim and the quoted ones skip.
        group->insert(normalizeKey(line.left(equals).trimmed().toString()), line.mid(equals + 1).toString());
    }
}

bool Settings::flush()
{
    // Checked before any folder is created, so a distrusted path leaves the disk untouched.
    const QString distrust = SettingsTrust::distrust(m_path);
    if (!distrust.isEmpty()) {
        warn(QStringLiteral("Pravik::Settings::flush: refusing to write %1: %2").arg(m_path, distrust));
        return false;
    }

    const QFileInfo info(m_path);
    const QDir directory = info.absoluteDir();
    if (!directory.exists() && !QDir().mkpath(directory.absolutePath())) {
        warn(QStringLiteral("Pravik::Settings::flush: could not create directory `%1'.")
                 .arg(directory.absolutePath()));
        return false;
    }

    QString content;
    // QMap iterates in key order, so the file lists groups and keys ascending whatever the
    // insertion order; values are trimmed, which drops the space parse() kept after '='.
    for (auto group = m_groups.cbegin(); group != m_groups.cend(); ++group) {
        content += QLatin1Char('[') + group.key() + QLatin1String("]\n");
        for (auto entry = group->cbegin(); entry != group->cend(); ++entry)
            content += entry.key() + QLatin1String(" = ") + entry.value().trimmed() + QLatin1Char('\n');
        content += QLatin1Char('\n');
    }

    // Written beside the old file and renamed over it, so that a crash or a full disk
    // never leaves a truncated settings file behind; a device or pipe is written in place.
    QString reason;
    bool openFailed = false;
    // openFailed decides between the two warnings; reason appears only in the second.
    if (!FileReplacement::replace(m_path, content.toUtf8(), &reason, &openFailed)) {
        warn(openFailed ? QStringLiteral("Pravik::Settings::flush: could not open file `%1' for writing").arg(m_path)
                        : QStringLiteral("Pravik::Settings::flush: could not write file `%1': %2").arg(m_path, reason));
        return false;
    }
    // m_dirty stays set, so the destructor writes the same content again.
    return true;
}

QStringList Settings::keys(const QString &group) const
{
    const auto it = m_groups.constFind(group);
    // Group names must match exactly; only keys are normalised.
    return it == m_groups.cend() ? QStringList() : it->keys();
}

const QString *Settings::findValue(const QString &group, const QString &key) const
{
    const auto groupIt = m_groups.constFind(group);
    if (groupIt == m_groups.cend())
        return nullptr;
    // The key is normalised as it was on insert, so "/a/" finds "a"; the returned pointer stays
    // valid only until the group map changes.
    const auto entry = groupIt->constFind(normalizeKey(key));
    return entry == groupIt->cend() ? nullptr : &entry.value();
}

void Settings::setValue(const QString &group, const QString &key, const QString &text)
{
    // A line break would split the entry, and a key that reads as a comment or a group
    // header would lose the entry or move the ones after it into another group the next
    // time the file is read.
    const QString normalized = normalizeKey(key);
    // Trimmed because parse() trims each line before testing for '#' or '['; a key " #x" would
    // read back as a comment.
    const QString lineStart = normalized.trimmed();
    const auto hasLineBreak = [](const QString &name) {
        return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
    };
    if (hasLineBreak(group) || hasLineBreak(normalized) || lineStart.startsWith(QLatin1Char('#'))
        || lineStart.startsWith(QLatin1Char('['))) {
        warn(QStringLiteral("Pravik::Settings: key `%1' of group `%2' would not read back from %3; "
                            "not stored")
                 .arg(key, group, m_path));
        return;
    }
    // operator[] creates the group on first write; insert() replaces any earlier value of the key.
    m_groups[group].insert(normalized, text);
    m_dirty = true;
}

bool Settings::readBool(const QString &group, const QString &key, bool defaultValue) const
{
    const QString *stored = findValue(group, key);
    if (!stored)
        return defaultValue;
    // One quote is stripped from each end, so a quoted "1" reads as true too; toInt() is tried
    // before the words, so "2" or "-1" also count as true.
    QString value = stored->trimmed();
    if (value.endsWith(QLatin1Char('"')))
        value.chop(1);
    if (value.startsWith(QLatin1Char('"')))
        value.remove(0, 1);
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (ok)
        return number != 0;
    value = value.toUpper();
    if (value == QLatin1String("FALSE"))
        return false;
    if (value == QLatin1String("TRUE"))
        return true;
    // Any other text, such as "yes" or "on", gives the default rather than false.
    return defaultValue;
}

int Settings::readInt(const QString &group, const QString &key, int defaultValue) const
{
    const QString *stored = findValue(group, key);
    if (!stored)
        return defaultValue;
    bool ok = false;
    // Base 10, so "0x10" fails and gives the default, while "010" reads as ten.
    const int value = stored->trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

double Settings::readDouble(const QString &group, const QString &key, double defaultValue) const
{
    const QString *stored = findValue(group, key);
    if (!stored)
        return defaultValue;
    bool ok = false;
    const double value = stored->trimmed().toDouble(&ok);
    return ok ? value : defaultValue;
}

QString Settings::readString(const QString &group, const QString &key,
                             const QString &defaultValue) const
{
    const QString *stored = findValue(group, key);
    if (!stored)
        return defaultValue;
    QString value = *stored;
    // A plain value such as 5 has no quotes and yields no string, so this returns the default;
    // readText() covers that case.
    if (!unquoteString(value))
        return defaultValue;
    // Expansion runs after unquoting, on the decoded text.
    if (m_expand && !expandReferences(value))
        return defaultValue;
    return value;
}

QStringList Settings::readStringList(const QString &group, const QString &key,
                                     const QStringList &defaultValue) const
{
    const QString *stored = findValue(group, key);
    if (!stored)
        return defaultValue;
    QStringList values;
    if (!unquoteStringList(*stored, values))
        return defaultValue;
    if (m_expand) {
        for (QString &value : values) {
            // One item that would grow too long discards the whole list, not just that item.
            if (!expandReferences(value))
                return defaultValue;
        }
    }
    return values;
}

bool Settings::readRawText(const QString &group, const QString &key, QString *text) const
{
    const QString *stored = findValue(group, key);
    if (!stored)
        return false;
    *text = *stored;
    return true;
}

QString Settings::readText(const QString &group, const QString &key, const QString &defaultValue) const
{
    const QString *stored = findValue(group, key);
    if (!stored)
        return defaultValue;
    const QString raw = stored->trimmed();
    // A quoted value goes through readString(), with unquoting and expansion; a plain one comes
    // back trimmed and is never expanded.
    return raw.startsWith(QLatin1Char('"')) ? readString(group, key, defaultValue) : raw;
}

void Settings::writeInt(const QString &group, const QString &key, int value)
{
    setValue(group, key, QString::number(value));
}

void Settings::writeDouble(const QString &group, const QString &key, double value)
{
    // Example: 1234567.0 is written as "1.23457e+06", so digits beyond the sixth are lost on the
    // round trip.
    setValue(group, key, QString::number(value, 'g', 6));
}

void Settings::writeBool(const QString &group, const QString &key, bool value)
{
    setValue(group, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void Settings::writeString(const QString &group, const QString &key, const QString &value)
{
    setValue(group, key, quoteString(value));
}

void Settings::writeStringList(const QString &group, const QString &key, const QStringList &value)
{
    QStringList quoted;
    quoted.reserve(value.size());
    for (const QString &item : value)
        quoted.append(quoteString(item));
    // The ',' is only for reading by eye, since unquoteStringList() skips everything outside
    // quotes; an empty list is stored as an empty value and reads back as an empty list.
    setValue(group, key, quoted.join(QLatin1Char(',')));
}

void Settings::removeEntry(const QString &group, const QString &key)
{
    const auto it = m_groups.find(group);
    if (it == m_groups.end()) {
        // A missing group leaves m_dirty unchanged, while a missing key in an existing group still
        // marks the object dirty.
        warn(QStringLiteral("Pravik::Settings::removeEntry: group '%1' not found in %2").arg(group, m_path));
        return;
    }
    it->remove(normalizeKey(key));
    m_dirty = true;
}

QStringList Settings::children(const QString &group, const QString &prefix, bool wantGroups) const
{
    QStringList result;
    const auto groupIt = m_groups.constFind(group);
    if (groupIt == m_groups.cend())
        return result;
    QString start = normalizeKey(prefix);
    // An empty prefix means the top level: every key matches, and its first component is taken.
    if (!start.isEmpty())
        start += QLatin1Char('/');
    for (auto entry = groupIt->cbegin(); entry != groupIt->cend(); ++entry) {
        // A plain text prefix test, made after the slash is appended, so prefix "a" does not match
        // "ab/c".
        if (!entry.key().startsWith(start))
            continue;
        const QString rest = entry.key().mid(start.size());
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (wantGroups && slash >= 0) {
            const QString child = rest.left(slash);
            // contains() keeps each group name once, in the order of the first key that names it.
            if (!result.contains(child))
                result.append(child);
        } else if (!wantGroups && slash < 0) {
            result.append(rest);
        }
    }
    return result;
}

bool Settings::unquoteString(QString &text) const
{
    QStringList items;
    if (!unquoteStringList(text, items))
        return false;
    // Zero items (an empty or unquoted value) and two or more both fail.
    if (items.size() != 1) {
        warn(QStringLiteral("Pravik::Settings: entry is not a string in %1").arg(m_path));
        return false;
    }
    text = items.constFirst();
    return true;
}

bool Settings::unquoteStringList(const QString &text, QStringList &out) const
{
    enum State { Outside, Inside, Escape };
    State state = Outside;
    QStringList items;
    QString current;
    // A three-state scan: every character outside quotes is skipped, so separators such as ',' or
    // spaces need no handling; for example "a\"b", "c" yields a"b and c.
    for (const QChar c : text) {
        switch (state) {
        case Outside:
            if (c == QLatin1Char('"'))
                state = Inside;
            break;
        case Inside:
            if (c == QLatin1Char('"')) {
                items.append(current);
                current.clear();
                state = Outside;
            } else if (c == QLatin1Char('\\')) {
                state = Escape;
            } else {
                current += c;
            }
            break;
        case Escape:
            // A code unit above 0xff gets a warning with its hex code only, without the character
            // itself.
            if (c.unicode() > 0xff) {
                warn(QStringLiteral("Pravik::Settings: unknown quoted character with hex code 0x%1 in %2")
                         .arg(QString::number(c.unicode(), 16), m_path));
                return false;
            }
            switch (c.unicode()) {
            case '"':
            case '\\':
                current += c;
                break;
            case 'n':
                current += QLatin1Char('\n');
                break;
            case 'r':
                current += QLatin1Char('\r');
                break;
            case 't':
                current += QLatin1Char('\t');
                break;
            default:
                warn(QStringLiteral("Pravik::Settings: unknown quoted character '%1' (0x%2) in %3")
                         .arg(c)
                         .arg(QString::number(c.unicode(), 16), m_path));
                return false;
            }
            state = Inside;
            break;
        }
    }
    // An unclosed quote or a trailing backslash fails, but stray text after the last closing quote
    // does not.
    if (state != Outside || !current.isEmpty()) {
        warn(QStringLiteral("Pravik::Settings: string not delimited by quotes in %1").arg(m_path));
        return false;
    }
    out = items;
    return true;
}

bool Settings::expandReferences(QString &text) const
{
    // MeansDollar lets a value keep a literal "$(" when written as "$$(": the pair is consumed
    // before the '(' is looked at.
    if (Pravik::expandReferences(text, &environmentValue, DoubleDollar::MeansDollar))
        return true;
    warn(QStringLiteral("Pravik::Settings: expanding environment references in %1 makes a value "
                        "longer than %2 characters")
             .arg(m_path)
             .arg(maxExpandedReferenceLength));
    // The caller then returns its default; text has not been changed.
    return false;
}

} // namespace Pravik
