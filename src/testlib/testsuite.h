#pragma once

#include "testlib/testlibexport.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>


namespace Pravik {

// A test suite directory: its suite.conf and its test cases (the tst_* directories).
// The configuration is read once, at construction. A problem with it does not throw the
// suite away: every key that could be read keeps its value, the others their default, and
// hasConfigLoadError() tells, with messages naming the file and line.
//
// The setters hold what the test-suite mode's command line overrides for a run; the
// scheduler library runs its test cases.
class PRAVIK_TESTLIB_EXPORT TestSuite
{
public:
    // settingsGroup "" reads the plain keys; "/Name" lets keys written "Name/KEY" override them.
    explicit TestSuite(const QDir &directory, const QString &settingsGroup = QString());

    QDir directory() const { return m_directory; }
    QString name() const { return m_directory.dirName(); }
    QString configFilePath() const;

    bool hasConfigLoadError() const { return !m_errors.isEmpty(); }
    // Every problem, one per line.
    QString configLoadErrorMsg() const { return m_errors.join(QLatin1Char('\n')); }

    // The AUT override of the command line when given, else AUT.
    QString aut() const;
    QString defaultLanguage() const { return m_language; }
    QStringList wrappers() const { return m_wrappers; }
    // Absolute path of the object map (default objects.map in the suite).
    QString objectMap() const { return m_objectMap; }
    int namingScheme() const { return m_namingScheme; }
    // -1 when suite.conf gives no VERSION.
    int version() const { return m_version; }
    bool implicitAutStart() const { return m_implicitAutStart; }
    // As written, relative to the suite directory; the command line's when given.
    QString envVarFileName() const;
    QString classPath() const { return m_classPath; }
    // "CLASSPATH=<value>" for an AUT's environment, empty without CLASSPATH.
    QString classPathEnvironment() const;
    QString cwd() const { return m_cwd; }
    bool hookSubProcesses() const { return m_hookSubProcesses; }
    bool useWhiteList() const { return m_useWhiteList; }
    // The command line's launcher and arguments when given, else LAUNCHER and LAUNCHER_ARGS.
    QString applicationLauncher() const;
    QStringList applicationLauncherArgs() const;
    // SETTING.<name> entries by name.
    QMap<QString, QString> testSettingsValues() const { return m_settings; }
    // Password by key, already taken from where PASSWORD.<key> points to.
    QMap<QString, QString> passwords() const { return m_passwords; }

    // Names of the test case directories: those TEST_CASES lists in its order, then the
    // other tst_* directories sorted.
    QStringList testCases() const;
    // The tst_* directories whose names the locale's encoding cannot carry (file names are
    // bytes; "tst_caf\xE9" in a UTF-8 locale): no runner can be handed their path. Each is
    // given readably, its undecodable bytes as \xNN, sorted.
    QStringList undecodableTestCases() const;

    // "js" for JavaScript (name or extension, any case); empty for a language we do not run.
    static QString extensionForLanguage(const QString &language);
    static QStringList supportedLanguages();

    void setAutOverride(const QString &aut) { m_autOverride = aut; }
    void setApplicationLauncher(const QString &launcher) { m_launcherOverride = launcher; }
    void setApplicationLauncherArgs(const QStringList &arguments) { m_launcherArgsOverride = arguments; }
    void setEnvVarFileName(const QString &fileName) { m_envVarFileOverride = fileName; }
    void setSkippedTestCases(const QStringList &names) { m_skippedTestCases = names; }
    QStringList skippedTestCases() const { return m_skippedTestCases; }
    void setTags(const QStringList &tags) { m_tags = tags; }
    QStringList tags() const { return m_tags; }
    // Runs only shard `index` (1..count) of the selected test cases; count 0: all of them.
    // durations (seconds by test case name, from an earlier run) balance the shards.
    void setShard(int index, int count, const QHash<QString, double> &durations = {});
    int shardIndex() const { return m_shardIndex; }
    int shardCount() const { return m_shardCount; }

    // The test cases a run executes, in that order (a non-zero randomSeed shuffles them).
    QStringList selectedTestCases(const QStringList &testCases, quint32 randomSeed) const;
    // The same for every shard together: the order the shards' reports are merged in.
    QStringList selectedTestCasesOfAllShards(const QStringList &testCases, quint32 randomSeed) const;

private:
    void load(const QString &settingsGroup);
    void apply(const QString &key, const QString &value, int line);
    bool readBool(const QString &key, const QString &value, int line, bool *out);
    bool readNumber(const QString &key, const QString &value, int line, int *out);
    void readPassword(const QString &key, const QString &name, const QString &value, int line);
    void error(int line, const QString &reason);
    // The raw names of the tst_* directories, the decodable ones in *names.
    void scanTestCaseDirectories(QStringList *names, QStringList *undecodable) const;

    QDir m_directory;
    QStringList m_errors;

    QString m_aut;
    QString m_language = QStringLiteral("JavaScript");
    QStringList m_wrappers;
    QString m_objectMap;
    int m_namingScheme = 0;
    int m_version = -1;
    bool m_implicitAutStart = true;
    QString m_envVarFile;
    QString m_classPath;
    QString m_cwd;
    bool m_hookSubProcesses = false;
    bool m_useWhiteList = false;
    QString m_launcher;
    QStringList m_launcherArgs;
    QMap<QString, QString> m_settings;
    QMap<QString, QString> m_passwords;
    QStringList m_listedTestCases;

    QString m_autOverride;
    QString m_launcherOverride;
    QStringList m_launcherArgsOverride;
    QString m_envVarFileOverride;
    QStringList m_skippedTestCases;
    QStringList m_tags;
    int m_shardIndex = 0;
    int m_shardCount = 0;
    QHash<QString, double> m_shardDurations;
};

} // namespace Pravik
