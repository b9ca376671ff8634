/*
 * Holds process-wide test settings (default wrappers, setting values, passwords) in one
 * function-local static State. initialize() replaces all of it and reset() empties it, while the
 * static accessors only read it. initialize() also parses objectNotFoundDebugging and takes the
 * current test case name from the result. Before initialize(), lookups see empty state.
 */
#include "testlib/testsettingstype.h"

#include "testlib/suiteconfparser.h"
#include "testlib/testresult.h"

#include <QDir>

namespace Pravik {

namespace {

struct State
{
    QStringList wrappers;
    QMap<QString, QString> settings;
    QMap<QString, QString> passwords;
};

// Built on first use, so it exists before any static accessor reads it.
State &state()
{
    static State s;
    return s;
}

// Per-application wrappers are read from the setting named "autWrappers." followed by the
// application name.
const QLatin1String s_autWrappersPrefix("autWrappers.");

} // namespace

QString TestSettingsType::s_testCaseName;
bool TestSettingsType::s_objectNotFoundDebugging = false;

void TestSettingsType::initialize(TestResult *result, const QStringList &wrappers,
                                  const QMap<QString, QString> &settingsValues,
                                  const QMap<QString, QString> &passwords)
{
    State &s = state();
    s.wrappers = wrappers;
    s.settings = settingsValues;
    s.passwords = passwords;

    s_objectNotFoundDebugging = false;
    // Compared after trimming and lowercasing, so " Yes " turns it on. Empty, "false", "0" or "no"
    // leave it off silently; any other value, such as "on", leaves it off with a warning added to
    // the result when one is given.
    const QString debugging = settingsValues.value(QStringLiteral("objectNotFoundDebugging")).trimmed().toLower();
    if (debugging == QLatin1String("true") || debugging == QLatin1String("1") || debugging == QLatin1String("yes")) {
        s_objectNotFoundDebugging = true;
    } else if (!debugging.isEmpty() && debugging != QLatin1String("false") && debugging != QLatin1String("0")
               && debugging != QLatin1String("no") && result) {
        result->addResult(ResultType::Warning, QStringLiteral("Invalid test setting"),
                          QStringLiteral("objectNotFoundDebugging must be true or false, not \"%1\"; "
                                         "it stays off.")
                              .arg(settingsValues.value(QStringLiteral("objectNotFoundDebugging"))),
                          LineInfo(), QString(), -1);
    }

    // Without a started result, the name from an earlier call is kept, not cleared.
    if (result && result->isStarted())
        s_testCaseName = result->currentTestCaseName();
}

void TestSettingsType::reset()
{
    state() = State();
    s_testCaseName.clear();
    s_objectNotFoundDebugging = false;
}

QString TestSettingsType::testCaseName()
{
    // Falls back to the name of the current directory.
    return s_testCaseName.isEmpty() ? QDir::current().dirName() : s_testCaseName;
}

QStringList TestSettingsType::defaultWrappers()
{
    return state().wrappers;
}

bool TestSettingsType::haveAUTWrappers(const QString &aut)
{
    // An empty name is false, and so is a setting that splits into no items.
    return !aut.isEmpty() && !SuiteConfParser::splitList(state().settings.value(s_autWrappersPrefix + aut)).isEmpty();
}

QStringList TestSettingsType::getAUTWrappers(const QString &aut)
{
    // Without application wrappers, the default wrappers are used.
    return haveAUTWrappers(aut) ? SuiteConfParser::splitList(state().settings.value(s_autWrappersPrefix + aut))
                                : state().wrappers;
}

FunctionCallResult<QString> TestSettingsType::getPassword(const QString &key)
{
    const auto it = state().passwords.constFind(key);
    // Only a missing key fails; a key stored with an empty password returns the empty value.
    if (it == state().passwords.constEnd())
        return FunctionCallResult<QString>::failure(
            QStringLiteral("No password is stored under the key \"%1\"").arg(key));
    return *it;
}

QString TestSettingsType::value(const QString &name, const QString &defaultValue)
{
    // defaultValue is used only when the name is absent; a value stored as empty is returned
    // empty.
    return state().settings.value(name, defaultValue);
}

} // namespace Pravik
