/*
 * Checks that TestSuite reads suite.conf from a suite directory, applies defaults and command-line
 * setters, and finds test case directories. Each test gets a fresh temporary directory from the
 * fixture, plus an environment variable that env: password references resolve to. Configuration
 * problems are reported as "path:line: message" lines joined by newlines in file order, and lines
 * that parse correctly are still applied.
 */
#include "testlib/testsuite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Pravik {
namespace {

class TestSuiteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // PASSWORD entries of the form env:PRAVIK_TEST_VNC_PASSWORD resolve to this value. Its
        // "s3cret" prefix is also searched for in error text to show that it never leaks.
        qputenv("PRAVIK_TEST_VNC_PASSWORD", "s3cret-from-env");
    }
    void TearDown() override { qunsetenv("PRAVIK_TEST_VNC_PASSWORD"); }

    // Writes or overwrites a file in the suite directory. A failed ASSERT here only returns from
    // this helper, so the calling test carries on.
    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Every configuration error message starts with this path.
    QString confPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("suite.conf")); }

    QTemporaryDir m_dir;
};

TEST_F(TestSuiteTest, ReadsEveryKey)
{
    // A file: password takes only the first line of the file, so the second line is dropped.
    write(QStringLiteral("db-password"), "from-file\nignored second line\n");
    // Each line checks one parsing rule. The byte order mark is skipped, spaces around "=" are
    // trimmed, and the "#" line is ignored. The trailing comma in WRAPPERS adds no empty name, and
    // lowercase "javascript" is normalised. In LAUNCHER_ARGS the quoted words stay one argument.
    // The quoted SETTING keeps its outer spaces and unescapes \".
    write(QStringLiteral("suite.conf"),
          "\xEF\xBB\xBF" "AUT = addressbook\n" // saved with a byte order mark
          "# demo suite\n"
          "LANGUAGE=javascript\n"
          "WRAPPERS=Qt, Web,\n"
          "OBJECTMAP=maps/names.map\n"
          "NAMINGSCHEME=2\n"
          "VERSION=3\n"
          "IMPLICITAUTSTART=false\n"
          "ENVVARS=env.txt\n"
          "CLASSPATH=/opt/lib/a.jar\n"
          "CWD=@app\n"
          "HOOK_SUB_PROCESSES=yes\n"
          "USE_WHITELIST=1\n"
          "LAUNCHER=/usr/bin/launch\n"
          "LAUNCHER_ARGS=-v \"two words\" last\n"
          "SETTING.objectNotFoundDebugging=true\n"
          "SETTING.autWrappers.browser=Web\n"
          "SETTING.greeting=\"  hello \\\"world\\\"  \"\n"
          "PASSWORD.vnc=env:PRAVIK_TEST_VNC_PASSWORD\n"
          "PASSWORD.db=file:db-password\n");
    const TestSuite suite(QDir(m_dir.path()));
    EXPECT_FALSE(suite.hasConfigLoadError()) << suite.configLoadErrorMsg().toStdString();
    EXPECT_EQ(suite.name(), QDir(m_dir.path()).dirName());
    EXPECT_EQ(suite.aut(), QStringLiteral("addressbook"));
    EXPECT_EQ(suite.defaultLanguage(), QStringLiteral("JavaScript"));
    EXPECT_EQ(TestSuite::extensionForLanguage(suite.defaultLanguage()), QStringLiteral("js"));
    EXPECT_EQ(suite.wrappers(), (QStringList{QStringLiteral("Qt"), QStringLiteral("Web")}));
    // A relative OBJECTMAP is resolved against the suite directory.
    EXPECT_EQ(suite.objectMap(), QDir(m_dir.path()).filePath(QStringLiteral("maps/names.map")));
    EXPECT_EQ(suite.namingScheme(), 2);
    EXPECT_EQ(suite.version(), 3);
    EXPECT_FALSE(suite.implicitAutStart());
    EXPECT_EQ(suite.envVarFileName(), QStringLiteral("env.txt"));
    // CLASSPATH comes back as a complete NAME=value environment entry.
    EXPECT_EQ(suite.classPathEnvironment(), QStringLiteral("CLASSPATH=/opt/lib/a.jar"));
    // CWD is returned as written, with "@app" left unexpanded.
    EXPECT_EQ(suite.cwd(), QStringLiteral("@app"));
    EXPECT_TRUE(suite.hookSubProcesses());
    EXPECT_TRUE(suite.useWhiteList());
    EXPECT_EQ(suite.applicationLauncher(), QStringLiteral("/usr/bin/launch"));
    EXPECT_EQ(suite.applicationLauncherArgs(),
              (QStringList{QStringLiteral("-v"), QStringLiteral("two words"), QStringLiteral("last")}));
    // The SETTING. prefix is stripped from keys, and values stay text rather than becoming
    // booleans.
    EXPECT_EQ(suite.testSettingsValues().value(QStringLiteral("objectNotFoundDebugging")), QStringLiteral("true"));
    EXPECT_EQ(suite.testSettingsValues().value(QStringLiteral("greeting")), QStringLiteral("  hello \"world\"  "));
    EXPECT_EQ(suite.passwords().value(QStringLiteral("vnc")), QStringLiteral("s3cret-from-env"));
    EXPECT_EQ(suite.passwords().value(QStringLiteral("db")), QStringLiteral("from-file"));
}

// Shows the defaults for absent keys: language JavaScript, objects.map in the suite directory,
// version -1, naming scheme 0, implicit AUT start on, and no class path.
TEST_F(TestSuiteTest, DefaultsAndCommandLineOverrides)
{
    write(QStringLiteral("suite.conf"), "AUT=app\nLAUNCHER=l\nLAUNCHER_ARGS=a b\nENVVARS=e\n");
    TestSuite suite(QDir(m_dir.path()));
    ASSERT_FALSE(suite.hasConfigLoadError());
    EXPECT_EQ(suite.defaultLanguage(), QStringLiteral("JavaScript"));
    EXPECT_EQ(suite.objectMap(), QDir(m_dir.path()).filePath(QStringLiteral("objects.map")));
    EXPECT_EQ(suite.version(), -1);
    EXPECT_EQ(suite.namingScheme(), 0);
    EXPECT_TRUE(suite.implicitAutStart());
    EXPECT_FALSE(suite.hookSubProcesses());
    EXPECT_TRUE(suite.classPathEnvironment().isEmpty());

    // The setters replace the configured values. The AUT override keeps its arguments inside a
    // single string.
    suite.setAutOverride(QStringLiteral("other --flag"));
    suite.setApplicationLauncher(QStringLiteral("browser"));
    suite.setApplicationLauncherArgs({QStringLiteral("--device"), QStringLiteral("d")});
    suite.setEnvVarFileName(QStringLiteral("cli-env"));
    EXPECT_EQ(suite.aut(), QStringLiteral("other --flag"));
    EXPECT_EQ(suite.applicationLauncher(), QStringLiteral("browser"));
    EXPECT_EQ(suite.applicationLauncherArgs().size(), 2);
    EXPECT_EQ(suite.envVarFileName(), QStringLiteral("cli-env"));
    // An empty command-line value leaves the suite's own.
    suite.setApplicationLauncher(QString());
    suite.setApplicationLauncherArgs({});
    EXPECT_EQ(suite.applicationLauncher(), QStringLiteral("l"));
    EXPECT_EQ(suite.applicationLauncherArgs(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// With the group "/Nightly", Nightly/AUT wins over the plain AUT. A group that has no entry falls
// back to the plain key, and keys of other groups are ignored.
TEST_F(TestSuiteTest, SettingsGroupOverridesPlainKeys)
{
    write(QStringLiteral("suite.conf"), "AUT=app\nNightly/AUT=app-nightly\nOther/AUT=app-other\n");
    EXPECT_EQ(TestSuite(QDir(m_dir.path())).aut(), QStringLiteral("app"));
    EXPECT_EQ(TestSuite(QDir(m_dir.path()), QStringLiteral("/Nightly")).aut(), QStringLiteral("app-nightly"));
    EXPECT_EQ(TestSuite(QDir(m_dir.path()), QStringLiteral("/Missing")).aut(), QStringLiteral("app"));
}

// Only directories named tst_* are test cases, including a symlink to a directory. The plain file
// tst_file, and helpers and shared, are left out. The list is sorted by text, so "tst_10" comes
// before "tst_a".
TEST_F(TestSuiteTest, TestCasesAreSortedTstDirectories)
{
    write(QStringLiteral("suite.conf"), "AUT=app\n");
    for (const char *name : {"tst_b", "tst_a", "tst_10", "helpers", "shared"})
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QLatin1String(name)));
    write(QStringLiteral("tst_file"), "not a directory");
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("shared")), m_dir.filePath(QStringLiteral("tst_link"))));
    EXPECT_EQ(TestSuite(QDir(m_dir.path())).testCases(),
              (QStringList{QStringLiteral("tst_10"), QStringLiteral("tst_a"), QStringLiteral("tst_b"),
                           QStringLiteral("tst_link")}));
}

TEST_F(TestSuiteTest, UndecodableDirectoryNamesAreListedApartNotDropped)
{
    write(QStringLiteral("suite.conf"), "AUT=app\n");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("tst_a")));
    // These names are not valid text, so they are built as raw bytes and created with ::mkdir
    // rather than through QDir.
    const QByteArray root = QFile::encodeName(m_dir.path()) + '/';
    // Latin-1 bytes, and valid UTF-8 followed by a stray byte.
    const QList<QByteArray> raw{"tst_caf\xe9", "tst_\xc3\xa9t\xe9", "tst_\xff"};
    for (const QByteArray &name : raw)
        ASSERT_EQ(::mkdir((root + name).constData(), 0755), 0);
    // Both lists are taken before the directories are removed, since the removal below must happen
    // whatever the checks find.
    const TestSuite suite{QDir(m_dir.path())};
    const QStringList testCases = suite.testCases();
    const QStringList undecodable = suite.undecodableTestCases();
    // QTemporaryDir would not see them either.
    for (const QByteArray &name : raw)
        ::rmdir((root + name).constData());

    // Undecodable names do not appear among the test cases. Each bad byte is shown as an uppercase
    // \xHH escape, and valid UTF-8 such as "é" stays decoded. The expected order matches sorting
    // the escaped forms, because "\" sorts before "c" and "é".
    EXPECT_EQ(testCases, QStringList{QStringLiteral("tst_a")});
    EXPECT_EQ(undecodable, (QStringList{QStringLiteral("tst_\\xFF"), QStringLiteral("tst_caf\\xE9"),
                                        QString::fromUtf8("tst_\xc3\xa9t\\xE9")}));
}

TEST_F(TestSuiteTest, TestCasesListOrdersAndLeavesNoDirectoryOut)
{
    for (const char *name : {"tst_a", "tst_b", "tst_c", "setup"})
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QLatin1String(name)));
    write(QStringLiteral("suite.conf"), "TEST_CASES=tst_c, setup, tst_c, tst_gone\n");
    const TestSuite suite{QDir(m_dir.path())};
    EXPECT_EQ(suite.testCases(), (QStringList{"tst_c", "setup", "tst_a", "tst_b"}));
    EXPECT_EQ(suite.configLoadErrorMsg(),
              confPath() + ":1: TEST_CASES names \"tst_gone\", which is no test case directory of this suite");
}

// One bad configuration. The name becomes the test name suffix, and the error is the exact text
// after "path:".
struct BadConf
{
    const char *name;
    const char *content;
    const char *error; // after "<path>:"
};

class TestSuiteErrorTest : public TestSuiteTest, public ::testing::WithParamInterface<BadConf>
{
};

TEST_P(TestSuiteErrorTest, NamesFileAndLine)
{
    write(QStringLiteral("suite.conf"), GetParam().content);
    const TestSuite suite(QDir(m_dir.path()));
    ASSERT_TRUE(suite.hasConfigLoadError());
    const QString message = suite.configLoadErrorMsg();
    EXPECT_EQ(message, confPath() + QLatin1Char(':') + QLatin1String(GetParam().error)) << message.toStdString();
    // The good lines are still read.
    EXPECT_EQ(suite.aut(), QStringLiteral("app"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestSuiteErrorTest,
    ::testing::Values(
        BadConf{"NoEquals", "AUT=app\nWRAPPERS Qt\n", "2: expected KEY=value"},
        BadConf{"UnknownKey", "AUT=app\n\nWRAPERS=Qt\n", "3: unknown key WRAPERS"},
        BadConf{"BadKey", "AUT=app\nMY KEY=1\n", "2: \"MY KEY\" is not a valid key"},
        BadConf{"Twice", "AUT=app\nVERSION=1\nVERSION=2\n", "3: VERSION is given twice (first on line 2)"},
        BadConf{"BadBool", "AUT=app\nUSE_WHITELIST=maybe\n", "2: USE_WHITELIST must be true or false, not \"maybe\""},
        BadConf{"NegativeNumber", "AUT=app\nNAMINGSCHEME=-1\n", "2: NAMINGSCHEME must be a whole number of 0 or more, not \"-1\""},
        BadConf{"Language", "AUT=app\nLANGUAGE=Cobol\n", "2: LANGUAGE \"Cobol\" is not supported; supported: JavaScript, Python"},
        BadConf{"OpenQuote", "AUT=app\nCWD=\"/a b\n", "2: CWD: the quoted value has no closing quote"},
        BadConf{"AfterQuote", "AUT=app\nCWD=\"/a\" b\n", "2: CWD: text after the closing quote"},
        BadConf{"BadEscape", "AUT=app\r\nCWD=\"\\q\"\r\n", "2: CWD: unknown escape \"\\q\" in a quoted value"},
        BadConf{"EmptyObjectMap", "AUT=app\nOBJECTMAP=\n", "2: OBJECTMAP is empty"},
        BadConf{"NoGroupName", "AUT=app\n/AUT=x\n", "2: /AUT names no settings group before the \"/\""},
        BadConf{"UnknownGroupKey", "AUT=app\nNightly/AUTO=x\n", "2: unknown key Nightly/AUTO"},
        BadConf{"EmptySettingName", "AUT=app\nSETTING.=1\n", "2: unknown key SETTING."}),
    [](const ::testing::TestParamInfo<BadConf> &param) { return std::string(param.param.name); });

TEST_F(TestSuiteTest, SeveralProblemsInLineOrder)
{
    write(QStringLiteral("suite.conf"), "VERSION=x\nAUT=app\nBOGUS=1\nbroken\n");
    const TestSuite suite(QDir(m_dir.path()));
    EXPECT_EQ(suite.configLoadErrorMsg(),
              QStringList({confPath() + QStringLiteral(":1: VERSION must be a whole number of 0 or more, not \"x\""),
                           confPath() + QStringLiteral(":3: unknown key BOGUS"),
                           confPath() + QStringLiteral(":4: expected KEY=value")})
                  .join(QLatin1Char('\n')));
}

// Without a suite.conf at all, the load fails with a message naming the expected path.
TEST_F(TestSuiteTest, MissingConfigurationIsAnError)
{
    const TestSuite suite(QDir(m_dir.path()));
    ASSERT_TRUE(suite.hasConfigLoadError());
    EXPECT_EQ(suite.configLoadErrorMsg(), confPath() + QStringLiteral(": missing; every test suite needs this file"));
}

// A password never appears in an error, whatever went wrong with it.
TEST_F(TestSuiteTest, PasswordsStayOutOfMessages)
{
    // Five lines are bad: a literal password, an unclosed quote, an unset variable, a missing
    // file, and a repeated key. That gives five messages joined by four newlines.
    write(QStringLiteral("suite.conf"),
          "AUT=app\n"
          "PASSWORD.literal=hunter2-literal\n"
          "PASSWORD.quoted=\"hunter2-quoted\n"
          "PASSWORD.env=env:PRAVIK_TEST_UNSET_VARIABLE\n"
          "PASSWORD.file=file:no-such-file\n"
          "PASSWORD.twice=env:PRAVIK_TEST_VNC_PASSWORD\n"
          "PASSWORD.twice=hunter2-second\n");
    const TestSuite suite(QDir(m_dir.path()));
    const QString message = suite.configLoadErrorMsg();
    EXPECT_EQ(message.count(QLatin1Char('\n')), 4) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral(":2: PASSWORD.literal: give the password as env:VARIABLE or file:PATH")));
    EXPECT_TRUE(message.contains(QStringLiteral(":4: PASSWORD.env: the environment variable \"PRAVIK_TEST_UNSET_VARIABLE\" is not set")));
    EXPECT_FALSE(message.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(message.contains(QStringLiteral("s3cret")));
    // The first "twice" line resolves from the environment and is kept. The second is rejected as
    // a duplicate, so no other password survives.
    EXPECT_EQ(suite.passwords().keys(), QStringList{QStringLiteral("twice")});
}

} // namespace
} // namespace Pravik
