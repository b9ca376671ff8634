#pragma once

#include <QStringList>

namespace Pravik {

struct ProcessSettings;

// The modes that answer from the runner's own knowledge, without a server. Each takes the
// arguments after its switch and returns the exit code.
int runHelpMode(const QStringList &arguments, const ProcessSettings &process);
int runVersionMode(const QStringList &arguments, const ProcessSettings &process);
int runToolsVersionMode(const QStringList &arguments, const ProcessSettings &process);
int runCapabilitiesMode(const QStringList &arguments, const ProcessSettings &process);
int runScriptLanguagesMode(const QStringList &arguments, const ProcessSettings &process);

// What this runner supports, in the order --capabilities lists it; the inspector takes the
// same names from its controller.
QStringList runnerCapabilities();

} // namespace Pravik
