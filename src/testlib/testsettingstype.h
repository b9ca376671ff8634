#pragma once

#include "shared/functioncallresult.h"
#include "testlib/testlibexport.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Pravik {

class TestResult;

// The test settings of the running test case, process-wide: the suite's wrappers, its
// SETTING values and its passwords. Scripts reach them through the interpreter.
//
// Settings with a meaning here: "objectNotFoundDebugging" (true/false) and
// "autWrappers.<AUT name>" (comma-separated wrappers for that AUT instead of the suite's).
class PRAVIK_TESTLIB_EXPORT TestSettingsType
{
public:
    // Replaces every setting. When result has started a test case, its name becomes the
    // test case name; a setting with an unreadable value is reported to result as a warning.
    static void initialize(TestResult *result, const QStringList &wrappers,
                           const QMap<QString, QString> &settingsValues,
                           const QMap<QString, QString> &passwords);

    // No settings, passwords, wrappers or test case name: as in a process that set none.
    static void reset();

    // s_testCaseName when set, else the name of the current directory (a test case runs
    // inside its own directory).
    static QString testCaseName();

    static QStringList defaultWrappers();
    static bool haveAUTWrappers(const QString &aut);
    // The AUT's own wrappers when the settings give some, else the default wrappers.
    static QStringList getAUTWrappers(const QString &aut);
    // Fails, naming only the key, when no password is stored under it.
    static FunctionCallResult<QString> getPassword(const QString &key);
    // A SETTING value; defaultValue when there is none.
    static QString value(const QString &name, const QString &defaultValue = QString());

    static QString s_testCaseName;
    static bool s_objectNotFoundDebugging;
};

} // namespace Pravik
