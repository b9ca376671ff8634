/*
 * Carries out the generic --config actions, each of which writes one key of a settings file. Each
 * table row gives an action's name, its argument count, and its key and value templates.
 * applyGenericConfigAction checks every argument that lands in the key and expands both templates
 * with expandConfigTemplate. Then, under the file lock, it either sets the value or merges it into
 * a comma list through addToCommaList.
 */
#include "runner/configactions.h"

#include "runner/console.h"
#include "shared/settings.h"
#include "shared/settingsfilelock.h"

namespace Pravik {

// Keys live in the General group. The first character of the value template is the mode. So
// setBaseDir Qt /tmp writes /tmp to /Wrappers/Qt/BaseDir, while "+%1" appends the first argument
// to the list.
const GenericConfigAction genericConfigActions[] = {
    {"setBaseDir", 2, "/Wrappers/%1/BaseDir", "=%2", "<wrapper> <dir>"},
    {"addInitScript", 2, "/Wrappers/%1/InitScripts", "+%2", "<wrapper> <script>"},
    {"addWebExtension", 1, "/Wrappers/Web/ExtensionScripts", "+%1", "<script>"},
    {"addQtWebExtension", 1, "/Wrappers/Qt/ExtensionScripts", "+%1", "<script>"},
    {"eagerAUTShutdown", 2, "/EagerAUTShutdown/%1", "=%2", "<aut> <true|false>"},
    {nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Why an argument cannot stand in the key template: it would name another key than the one
// the user meant. Empty when it can.
QString keyArgumentProblem(const QString &argument)
{
    if (argument.isEmpty())
        return QStringLiteral("an empty name");
    if (argument.contains(QLatin1Char('/')) || argument.contains(QLatin1Char('='))
        || argument.contains(QLatin1Char('%')) || hasLineBreak(argument))
        return QStringLiteral("a name with '/', '=', '%' or a line break");
    return QString();
}

} // namespace

QString expandConfigTemplate(const QString &pattern, const QStringList &arguments)
{
    QString result;
    result.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Only one digit follows %, so %12 reads as argument 1 followed by a literal 2. %0, or a
        // number beyond the arguments, stays as typed.
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int number = pattern.at(i + 1).digitValue();
            if (number >= 1 && number <= arguments.size()) {
                result += arguments.at(number - 1);
                // This skips the digit taken with the %. The argument's text is appended and never
                // scanned again.
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString addToCommaList(const QString &list, const QString &item)
{
    QStringList pieces = list.split(QLatin1Char(','));
    // Matching is on whole pieces: adding "a" to "ab,c" appends it, while adding "c" returns the
    // list unchanged.
    if (pieces.contains(item))
        return list;
    // An unset key is no list with one empty piece.
    if (list.isEmpty())
        return item;
    pieces << item;
    return pieces.join(QLatin1Char(','));
}

int applyGenericConfigAction(const GenericConfigAction &action, const QStringList &arguments,
                             const QString &settingsPath)
{
    const QString keyPattern = QLatin1String(action.keyTemplate);
    const QString valuePattern = QLatin1String(action.valueTemplate);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString placeholder = QLatin1Char('%') + QString::number(i + 1);
        // Only arguments that reach the key are checked, so an argument used only in the value may
        // hold '/' or '='.
        if (!keyPattern.contains(placeholder))
            continue;
        const QString problem = keyArgumentProblem(arguments.at(i));
        if (!problem.isEmpty()) {
            Console::printError(QStringLiteral("Invalid argument \"%1\" for %2: %3 cannot be part of a settings key")
                                    .arg(arguments.at(i), QLatin1String(action.name), problem));
            return -1;
        }
    }
    const QString key = expandConfigTemplate(keyPattern, arguments);
    // mid(1) drops the '=' or '+' marker before expansion, so only the rest becomes the value.
    const QString value = expandConfigTemplate(valuePattern.mid(1), arguments);
    const bool addsToList = valuePattern.startsWith(QLatin1Char('+'));
    // A comma would split the entry into several pieces when the list is read back, and an empty
    // entry would add an empty piece.
    if (addsToList && (value.isEmpty() || value.contains(QLatin1Char(',')))) {
        Console::printError(QStringLiteral("Invalid argument \"%1\" for %2: an entry of a list can be neither "
                                           "empty nor contain ','")
                                .arg(value, QLatin1String(action.name)));
        return -1;
    }

    // The lock is held across the read, write and flush until the function returns.
    const SettingsFileLock lock(settingsPath);
    if (!lock.isLocked()) {
        Console::printError(lock.errorText());
        return -1;
    }
    Settings settings(settingsPath);
    const QString group = QStringLiteral("General");
    // For a '+' action the stored value is read and merged, so "a.js" plus "b.js" gives
    // "a.js,b.js".
    settings.writeString(group, key, addsToList ? addToCommaList(settings.readString(group, key), value) : value);
    if (!settings.flush()) {
        Console::printError(QStringLiteral("Could not write %1").arg(settingsPath));
        return -1;
    }
    return 0;
}

} // namespace Pravik
