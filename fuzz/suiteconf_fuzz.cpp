/*
 * Writes each input as suite.conf in a temporary directory set up once by LLVMFuzzerInitialize,
 * which must run first because it creates s_dir, the password sources and the test case
 * directories. A TestSuite is then loaded from that directory twice, once with no group and once
 * with "/G", and its answers are checked: the error flag agrees with the message, every message
 * line starts with the file's path, a password read from the environment or a file never shows
 * unless the input itself holds it, and test cases are distinct directories that include tst_a.
 * The same input is then given straight to SuiteConfParser, whose entries and split words are
 * checked too.
 */
#include "testlib/suiteconfparser.h"
#include "testlib/testsuite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir *s_dir = nullptr;
// One value serves as both the PW variable and the contents of file pw, so any message holding it
// has shown a password from one of those two sources.
const char s_secret[] = "zz-fuzz-secret-zz";

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// A false condition traps, which libFuzzer reports as a crash for this input.
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(&discardMessage);
    s_dir = new QTemporaryDir;
    qputenv("PW", s_secret);
    QFile secretFile(s_dir->filePath(QStringLiteral("pw")));
    if (secretFile.open(QIODevice::WriteOnly))
        secretFile.write(s_secret);
    // Directories that a TEST_CASES list can name.
    QDir(s_dir->path()).mkdir(QStringLiteral("tst_a"));
    QDir(s_dir->path()).mkdir(QStringLiteral("setup"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // The same path on every run; the truncating open replaces the previous input.
    const QString path = s_dir->filePath(QStringLiteral("suite.conf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(input);
    }

    // An empty group and "/G" both load the same file, so a group section in the input is read one
    // way and ignored the other.
    for (const QString &group : {QString(), QStringLiteral("/G")}) {
        const Pravik::TestSuite suite(QDir(s_dir->path()), group);
        const QString message = suite.configLoadErrorMsg();
        check(suite.hasConfigLoadError() == !message.isEmpty());
        for (const QString &line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            check(line.startsWith(path + QLatin1Char(':')));
        // A password taken from the environment or a file never shows in a message.
        if (!input.contains(s_secret))
            check(!message.contains(QLatin1String(s_secret)));
        (void)suite.aut();
        (void)suite.wrappers();
        (void)suite.objectMap();
        (void)suite.applicationLauncherArgs();
        (void)suite.testSettingsValues();
        (void)suite.passwords();
        check(suite.namingScheme() >= 0);
        // Every test case is a directory of the suite, once.
        const QStringList testCases = suite.testCases();
        QStringList unique = testCases;
        // removeDuplicates returns how many it dropped, so zero means each name appears once.
        check(unique.removeDuplicates() == 0);
        // tst_a must appear whatever the file says, since it exists as a directory of the suite.
        check(testCases.contains(QStringLiteral("tst_a")));
        for (const QString &name : testCases)
            check(!name.contains(QLatin1Char('/')) && QFileInfo(QDir(s_dir->path()).filePath(name)).isDir());
        // The check allows -1 as well as any version of zero or more.
        check(suite.version() >= -1);
    }

    const Pravik::SuiteConfParser::Result parsed = Pravik::SuiteConfParser::parse(input, path);
    for (const Pravik::SuiteConfEntry &entry : parsed.entries)
        check(entry.line >= 1 && Pravik::SuiteConfParser::isValidKey(entry.key));
    for (const QString &word : Pravik::SuiteConfParser::splitWords(QString::fromUtf8(input)))
        check(!word.isEmpty());
    return 0;
}
