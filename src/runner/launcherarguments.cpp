/*
 * Builds the program and argument list that start an application: a given web browser replaces the
 * app launcher. The launcher's and the browser's argument strings are split into words, followed
 * by a device option when one is given.
 */
#include "runner/launcherarguments.h"

namespace Pravik {

QString applicationLauncher(const QString &webBrowser, const QString &appLauncher)
{
    return webBrowser.isEmpty() ? appLauncher : webBrowser;
}

QStringList applicationLauncherArguments(const QString &launcherArgs, const QString &webBrowserArgs,
                                         const QString &device)
{
    // An empty launcherArgs gives an empty list, because splitLauncherWords drops empty words.
    QStringList arguments = splitLauncherWords(launcherArgs);
    if (!webBrowserArgs.isEmpty())
        arguments << splitLauncherWords(webBrowserArgs);
    if (!device.isEmpty())
        arguments << QStringLiteral("--device") << device;
    return arguments;
}

QStringList splitLauncherWords(const QString &text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (const QChar c : text) {
        // A quote only switches the state, so a"b c"d gives the single word "ab cd". Only the
        // space character splits words; a tab stays inside the word.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

} // namespace Pravik
