#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// A browser given with --webbrowser takes precedence over --applauncher.
PRAVIK_RUNNER_EXPORT QString applicationLauncher(const QString &webBrowser, const QString &appLauncher);

// The words of --launcherargs, then those of --webbrowserargs, then "--device" and the
// device when one is given.
PRAVIK_RUNNER_EXPORT QStringList applicationLauncherArguments(const QString &launcherArgs, const QString &webBrowserArgs,
                                                              const QString &device);

// Splits at blanks outside double quotes; the quotes themselves are dropped, there is no
// escape character and empty words are left out.
PRAVIK_RUNNER_EXPORT QStringList splitLauncherWords(const QString &text);

} // namespace Pravik
