#pragma once

#include <QString>
#include <QStringList>

namespace Pravik {

// A browser given with --webbrowser takes precedence over --applauncher.
QString applicationLauncher(const QString &webBrowser, const QString &appLauncher);

// The words of --launcherargs, then those of --webbrowserargs, then "--device" and the
// device when one is given.
QStringList applicationLauncherArguments(const QString &launcherArgs, const QString &webBrowserArgs,
                                         const QString &device);

// Splits at blanks outside double quotes; the quotes themselves are dropped, there is no
// escape character and empty words are left out.
QStringList splitLauncherWords(const QString &text);

} // namespace Pravik
