/*
 * Resolves test data names to files and copies those files into the working directory.
 * TestDataLocations holds the test case, suite and working directories. A process-wide current
 * value, guarded by a mutex, serves the copyTestData overload that takes no locations. A name is
 * checked by checkTestDataName and looked up by findTestData in the test case's testdata folder,
 * then in the suite's shared/testdata. copyTestData then writes the found content to the same
 * relative path under the working directory through FileReplacement.
 */
#include "interpreter/testdata.h"

#include "shared/filereplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace Pravik {

namespace {

// Serialises setCurrent and current on s_current.
QMutex s_currentMutex;
TestDataLocations *s_current = nullptr;

bool setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

// Without a suite directory, the suite becomes the cleaned parent of the test case directory, so
// "/t/suite/tst_a" gives "/t/suite".
TestDataLocations::TestDataLocations(const QString &testCaseDirectory, const QString &workingDirectory,
                                     const QString &suiteDirectory)
    : m_testCaseDirectory(testCaseDirectory)
    , m_workingDirectory(workingDirectory)
    , m_suiteDirectory(suiteDirectory.isEmpty() ? QDir::cleanPath(QDir(testCaseDirectory).absoluteFilePath(QStringLiteral("..")))
                                                : suiteDirectory)
{
}

void TestDataLocations::setCurrent(const TestDataLocations &locations)
{
    QMutexLocker lock(&s_currentMutex);
    // The object is allocated on first use and assigned to afterwards, so later calls copy into
    // the same object.
    if (!s_current)
        s_current = new TestDataLocations(locations);
    else
        *s_current = locations;
}

TestDataLocations TestDataLocations::current()
{
    QMutexLocker lock(&s_currentMutex);
    // Empty locations count as unset, and the current directory is used for both the test case and
    // the working directory.
    if (s_current && !s_current->testCaseDirectory().isEmpty())
        return *s_current;
    return TestDataLocations(QDir::currentPath(), QDir::currentPath());
}

QString checkTestDataName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Empty test data name");
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name))
        return QStringLiteral("Test data name '%1' must be relative to the testdata folder").arg(name);
    if (name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return QStringLiteral("Test data name '%1' must not contain backslashes or NUL characters").arg(name);
    // Splitting on '/' catches "a//b", "./a" and "x/../y"; any empty, '.' or '..' part refuses the
    // whole name.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("Test data name '%1' must not contain empty, '.' or '..' parts").arg(name);
    }
    return QString();
}

QString findTestData(const QString &name, const TestDataLocations &locations, QString *error)
{
    const QString problem = checkTestDataName(name);
    if (!problem.isEmpty()) {
        setError(error, problem);
        return QString();
    }
    const QStringList folders = {QDir(locations.testCaseDirectory()).filePath(QStringLiteral("testdata")),
                                 QDir(locations.suiteDirectory()).filePath(QStringLiteral("shared/testdata"))};
    // The first folder that holds a regular file wins, so the test case's copy shadows the
    // suite's.
    for (const QString &folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    setError(error, QStringLiteral("Test data '%1' not found in %2 or %3").arg(name, folders.at(0), folders.at(1)));
    return QString();
}

QString copyTestData(const QString &name, const TestDataLocations &locations, QString *error)
{
    const QString source = findTestData(name, locations, error);
    if (source.isEmpty())
        return QString();
    const QDir workingDirectory(locations.workingDirectory());
    const QString target = workingDirectory.absoluteFilePath(name);
    // When the target resolves to the source file itself, nothing is copied and the path is
    // returned.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return target;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        setError(error, QStringLiteral("Cannot create the folder of %1").arg(target));
        return QString();
    }

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read test data %1: %2").arg(source, in.errorString()));
        return QString();
    }
    const QByteArray content = in.readAll();
    // A read error shows only in the device's error state, so that state is checked after readAll.
    if (in.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read test data %1: %2").arg(source, in.errorString()));
        return QString();
    }
    // A half-written copy must never stand in for the data.
    QString reason;
    if (!FileReplacement::replace(target, content, &reason)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(target, reason));
        return QString();
    }
    return target;
}

QString copyTestData(const QString &name, QString *error)
{
    return copyTestData(name, TestDataLocations::current(), error);
}

} // namespace Pravik
