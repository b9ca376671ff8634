#pragma once

#include "interpreter/interpreterexport.h"

#include <QString>

namespace Pravik {

// Where test data is looked up and copied to. A name is looked up in the test case's
// "testdata" folder first, then in the suite's "shared/testdata" folder.
class PRAVIK_INTERPRETER_EXPORT TestDataLocations
{
public:
    TestDataLocations() = default;
    // The suite directory defaults to the parent of the test case directory.
    TestDataLocations(const QString &testCaseDirectory, const QString &workingDirectory,
                      const QString &suiteDirectory = QString());

    QString testCaseDirectory() const { return m_testCaseDirectory; }
    QString suiteDirectory() const { return m_suiteDirectory; }
    QString workingDirectory() const { return m_workingDirectory; }

    // The locations copyTestData(name, error) uses; until set (or after setting empty
    // locations), the current directory is both the test case and the working directory.
    static void setCurrent(const TestDataLocations &locations);
    static TestDataLocations current();

private:
    QString m_testCaseDirectory;
    QString m_workingDirectory;
    QString m_suiteDirectory;
};

// Checks a test data name: a relative path whose parts are neither empty, "." nor "..", so
// that it stays inside the testdata folder. The empty text means it is fine.
QString checkTestDataName(const QString &name);

// The file a test data name stands for; empty, with the reason, when there is none.
QString findTestData(const QString &name, const TestDataLocations &locations, QString *error = nullptr);

// Copies the test data file to the same relative path in the working directory, replacing a
// file there, and returns the path of the copy; empty, with the reason, on failure.
PRAVIK_INTERPRETER_EXPORT QString copyTestData(const QString &name, const TestDataLocations &locations, QString *error = nullptr);
PRAVIK_INTERPRETER_EXPORT QString copyTestData(const QString &name, QString *error = nullptr);

} // namespace Pravik
