#pragma once

#include <QStringList>

namespace Pravik {

// The modes that answer from the runner's own knowledge, without a server. Each takes the
// arguments after its switch and returns the exit code.
int runHelpMode(const QStringList &arguments);
int runVersionMode(const QStringList &arguments);
int runToolsVersionMode(const QStringList &arguments);
int runCapabilitiesMode(const QStringList &arguments);
int runScriptLanguagesMode(const QStringList &arguments);

// What this runner supports, in the order --capabilities lists it; the inspector takes the
// same names from its controller.
QStringList runnerCapabilities();

} // namespace Pravik
