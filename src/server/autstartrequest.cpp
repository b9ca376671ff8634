/*
 * Turns a start request's argument list into an AutStartRequest. The first element is the AUT
 * command and the second the settings group. The rest are "$$$KEY=VALUE" environment entries,
 * switches without a value, or options followed by their value, and the first bad element ends
 * parsing with an error. splitCommandLine is a separate quote-aware word splitter.
 */
#include "server/autstartrequest.h"

namespace Pravik {

QStringList splitCommandLine(const QString &text)
{
    QStringList words;
    QString word;
    // Quotes toggle quoting, are dropped and never split a word, so `a "b c" ""` gives "a", "b c"
    // and an empty word, and an unclosed quote keeps everything after it, spaces included, in one
    // word.
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

bool AutStartRequest::parse(const QVariantList &args, AutStartRequest *request, QString *error)
{
    // A blank command is refused, but a valid one is stored untrimmed.
    if (args.isEmpty() || args.at(0).toString().trimmed().isEmpty()) {
        *error = QStringLiteral("no AUT given");
        return false;
    }
    request->autCommand = args.at(0).toString();
    // A missing second element gives an empty group.
    request->settingsGroup = args.value(1).toString();
    for (int i = 2; i < args.size(); ++i) {
        const QString option = args.at(i).toString();
        if (option.startsWith(QLatin1String("$$$"))) {
            const QString entry = option.mid(3);
            // The "=" must be present and not first: "=x" is refused, while "K=" is kept with an
            // empty value.
            if (!entry.contains(QLatin1Char('=')) || entry.startsWith(QLatin1Char('='))) {
                *error = QStringLiteral("environment entry \"%1\" is not KEY=VALUE").arg(entry);
                return false;
            }
            request->environment << entry;
            continue;
        }
        const auto flag = [&](const char *name) { return option == QLatin1String(name); };
        // Accepted and ignored.
        if (flag("--remote"))
            continue;
        if (flag("--hook-subprocesses")) {
            request->hookSubprocesses = true;
            continue;
        }
        if (flag("--use-whitelist")) {
            request->useWhiteList = true;
            continue;
        }
        if (flag("--record")) {
            request->record = true;
            continue;
        }
        if (flag("--disableEventCompression")) {
            request->disableEventCompression = true;
            continue;
        }
        // Exactly one of these is set for an option that takes a value, and it decides how that
        // value is stored.
        QString *target = nullptr;
        QStringList *list = nullptr;
        int *number = nullptr;
        if (flag("--runnerid"))
            number = &request->runnerId;
        else if (flag("--port"))
            number = &request->port;
        else if (flag("--wrapper"))
            list = &request->wrappers;
        else if (flag("--launcherarg"))
            list = &request->launcherArgs;
        else if (flag("--debugLog"))
            target = &request->debugLog;
        else if (flag("--testsuitename"))
            target = &request->testSuiteName;
        else if (flag("--testcasename"))
            target = &request->testCaseName;
        else if (flag("--testcasedir"))
            target = &request->testCaseDir;
        else if (flag("--launcher"))
            target = &request->launcher;
        else if (flag("--url"))
            target = &request->url;
        else if (flag("--cwd"))
            target = &request->cwd;
        else {
            *error = QStringLiteral("unknown start option \"%1\"").arg(option);
            return false;
        }
        // The value is consumed by ++i below, so it is never read as an option itself.
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("start option \"%1\" lacks its value").arg(option);
            return false;
        }
        const QVariant value = args.at(++i);
        if (number) {
            bool ok = false;
            *number = value.toInt(&ok);
            if (!ok) {
                *error = QStringLiteral("start option \"%1\" needs a number, not \"%2\"").arg(option, value.toString());
                return false;
            }
        } else if (list) {
            *list << value.toString();
        } else {
            *target = value.toString();
        }
    }
    return true;
}

} // namespace Pravik
