/*
 * Reads a test suite directory's suite.conf into typed settings and lists its tst_* test case
 * directories. The constructor fixes the default object map and calls load. load checks the file,
 * hands its bytes to SuiteConfParser and keeps only known keys; entries of the chosen settings
 * group replace plain ones, and each remaining key goes to apply once. apply converts values
 * through readBool, readNumber and readPassword, which record problems through error in m_errors
 * instead of stopping. The test case list comes from a POSIX directory scan, so names the locale
 * cannot decode are reported rather than dropped; selection then filters, shuffles and shards that
 * list.
 */
#include "testlib/testsuite.h"

#include "testlib/suiteconfparser.h"
#include "testlib/testcaseselection.h"
#include "testlib/testcaseshards.h"
#include "testlib/testconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <map>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace Pravik {

namespace {

// A suite.conf larger than this is refused without parsing.
const qint64 s_maximumConfigSize = 1024 * 1024;
// Only this many bytes of a password file are read, and the password is the first line within
// them.
const qint64 s_maximumPasswordFileSize = 64 * 1024;

const QLatin1String s_settingPrefix("SETTING.");
const QLatin1String s_passwordPrefix("PASSWORD.");

// Keys valid without a prefix; load reports any other key as unknown unless it carries one of the
// two prefixes.
const char *const s_plainKeys[] = {
    "AUT", "LANGUAGE", "WRAPPERS", "OBJECTMAP", "NAMINGSCHEME", "VERSION", "IMPLICITAUTSTART",
    "ENVVARS", "CLASSPATH", "CWD", "HOOK_SUB_PROCESSES", "USE_WHITELIST", "LAUNCHER", "LAUNCHER_ARGS", "TEST_CASES",
};

bool isKnownKey(const QString &key)
{
    for (const char *known : s_plainKeys) {
        if (key == QLatin1String(known))
            return true;
    }
    // A prefix alone, such as "SETTING.", is not a key: a non-empty name must follow it.
    return (key.startsWith(s_settingPrefix) && key.size() > s_settingPrefix.size())
           || (key.startsWith(s_passwordPrefix) && key.size() > s_passwordPrefix.size());
}

struct Language
{
    const char *name;
    const char *extension;
};

// A language is matched by its name or by its extension; the extension is what is used outside
// this file.
const Language s_languages[] = {
    {"JavaScript", "js"},
    {"Python", "py"},
};

// The valid UTF-8 sequences of raw as text, every other byte as \xNN.
QString readableFileName(const QByteArray &raw)
{
    QString text;
    for (int i = 0; i < raw.size();) {
        const uchar lead = uchar(raw.at(i));
        // The sequence length comes from the lead byte: 1 for ASCII, 2 for C2 to DF, 3 for E0 to
        // EF, 4 for F0 to F4. Continuation bytes, C0, C1 and F5 to FF never start a valid sequence
        // and get 0.
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                           : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        const QByteArray sequence = raw.mid(i, length);
        const QString decoded = length > 0 && sequence.size() == length ? QString::fromUtf8(sequence) : QString();
        // The sequence must be whole, decode without a replacement character and re-encode to the
        // same bytes; anything else is escaped. For example, a trailing E9 wants three bytes but
        // has one, so it becomes \xE9.
        if (!decoded.isEmpty() && !decoded.contains(QChar::ReplacementCharacter) && decoded.toUtf8() == sequence) {
            text += decoded;
            i += length;
        } else {
            // Only the lead byte is escaped, and decoding resumes at the next byte; the hex is
            // upper case and padded to two digits.
            text += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
}

// Returns the canonical name for a known name or extension in any case, so "py" gives "Python"; an
// unknown value comes back unchanged.
QString canonicalLanguageName(const QString &language)
{
    for (const Language &known : s_languages) {
        if (language.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0
            || language.compare(QLatin1String(known.extension), Qt::CaseInsensitive) == 0)
            return QLatin1String(known.name);
    }
    return language;
}

} // namespace

// The directory is made absolute and clean once, so every path built from it later is absolute
// too.
TestSuite::TestSuite(const QDir &directory, const QString &settingsGroup)
    : m_directory(QDir::cleanPath(directory.absolutePath()))
{
    // The default is set before load, so an OBJECTMAP key can replace it.
    m_objectMap = m_directory.filePath(QStringLiteral("objects.map"));
    load(settingsGroup);
}

QString TestSuite::configFilePath() const
{
    return m_directory.filePath(QStringLiteral("suite.conf"));
}

// Messages take the form "path:line: reason"; the sort at the end of load reads the line number
// back from this form.
void TestSuite::error(int line, const QString &reason)
{
    m_errors << QStringLiteral("%1:%2: %3").arg(configFilePath()).arg(line).arg(reason);
}

void TestSuite::load(const QString &settingsGroup)
{
    const QString path = configFilePath();
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        m_errors << QStringLiteral("%1: missing; every test suite needs this file").arg(path);
        return;
    }
    if (!info.isFile()) {
        m_errors << QStringLiteral("%1: not a regular file").arg(path);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_errors << QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return;
    }
    // Reading one byte past the limit tells an oversize file apart from one exactly at the limit,
    // without reading the whole file.
    const QByteArray data = file.read(s_maximumConfigSize + 1);
    if (data.size() > s_maximumConfigSize) {
        m_errors << QStringLiteral("%1: larger than %2 bytes; not a suite configuration").arg(path).arg(s_maximumConfigSize);
        return;
    }

    SuiteConfParser::Result parsed = SuiteConfParser::parse(data, path);
    // On this path m_errors is still empty, so assigning the parser's errors loses nothing.
    m_errors = parsed.errors;

    // Plain keys first, then the ones of the settings group replace them.
    const QString group = settingsGroup.startsWith(QLatin1Char('/')) ? settingsGroup.mid(1) : settingsGroup;
    // A leading slash on settingsGroup is dropped, so "/Name" and "Name" select the same group.
    // std::map keeps the keys sorted, so apply later runs in key order, not file order; a key
    // written twice keeps its last value and line.
    std::map<QString, std::pair<QString, int>> effective;
    std::map<QString, std::pair<QString, int>> overrides;
    for (const SuiteConfEntry &entry : parsed.entries) {
        const int slash = entry.key.indexOf(QLatin1Char('/'));
        const QString key = slash < 0 ? entry.key : entry.key.mid(slash + 1);
        // A key such as "/AUT" names an empty group.
        if (slash == 0) {
            error(entry.line, QStringLiteral("%1 names no settings group before the \"/\"").arg(entry.key));
            continue;
        }
        // Only the part after the slash must be a known key. Entries of any group are checked this
        // way, even groups that were not chosen.
        if (!isKnownKey(key)) {
            error(entry.line, QStringLiteral("unknown key %1").arg(entry.key));
            continue;
        }
        // Entries of other groups, and every grouped entry when no group is given, are dropped
        // here after their check.
        if (slash < 0)
            effective[key] = {entry.value, entry.line};
        else if (!group.isEmpty() && entry.key.left(slash) == group)
            overrides[key] = {entry.value, entry.line};
    }
    // Overrides go in after all plain entries, so a group entry wins wherever it sits in the file:
    // "Linux/AUT=b" written before "AUT=a" still gives b for group Linux.
    for (auto &[key, value] : overrides)
        effective[key] = value;
    // apply's messages come out in key order; the stable sort below puts all messages back in line
    // order and keeps the found order among messages on the same line.
    for (const auto &[key, value] : effective)
        apply(key, value.first, value.second);

    // Problems in line order, whichever step found them.
    std::stable_sort(m_errors.begin(), m_errors.end(), [&path](const QString &a, const QString &b) {
        const int lineA = a.midRef(path.size() + 1).split(QLatin1Char(':')).value(0).toInt();
        const int lineB = b.midRef(path.size() + 1).split(QLatin1Char(':')).value(0).toInt();
        return lineA < lineB;
    });
}

// Accepts 1/0, true/false, yes/no and on/off in any case. Anything else leaves *out unchanged, so
// the member keeps its default, and quotes at most 60 characters of the value.
bool TestSuite::readBool(const QString &key, const QString &value, int line, bool *out)
{
    const QString lower = value.toLower();
    if (lower == QLatin1String("1") || lower == QLatin1String("true") || lower == QLatin1String("yes")
        || lower == QLatin1String("on")) {
        *out = true;
        return true;
    }
    if (lower == QLatin1String("0") || lower == QLatin1String("false") || lower == QLatin1String("no")
        || lower == QLatin1String("off")) {
        *out = false;
        return true;
    }
    error(line, QStringLiteral("%1 must be true or false, not \"%2\"").arg(key, value.left(60)));
    return false;
}

bool TestSuite::readNumber(const QString &key, const QString &value, int line, int *out)
{
    bool ok = false;
    // Base 10 only, so "0x10" is rejected, and negative numbers are rejected too; on failure *out
    // keeps its default, so VERSION stays -1.
    const int number = value.toInt(&ok, 10);
    if (!ok || number < 0) {
        error(line, QStringLiteral("%1 must be a whole number of 0 or more, not \"%2\"").arg(key, value.left(60)));
        return false;
    }
    *out = number;
    return true;
}

void TestSuite::readPassword(const QString &key, const QString &name, const QString &value, int line)
{
    // A password itself never appears in a message: only the key and where it points to.
    if (value.startsWith(QLatin1String("env:"))) {
        // env:NAME reads the variable from this process's environment, at load time.
        const QString variable = value.mid(4);
        // An empty name ("env:") is reported like an unset variable; a variable that is set but
        // empty gives an empty password.
        if (variable.isEmpty() || !qEnvironmentVariableIsSet(variable.toLocal8Bit().constData())) {
            error(line, QStringLiteral("%1: the environment variable \"%2\" is not set").arg(key, variable));
            return;
        }
        m_passwords.insert(name, qEnvironmentVariable(variable.toLocal8Bit().constData()));
        return;
    }
    if (value.startsWith(QLatin1String("file:"))) {
        // A relative path is taken from the suite directory; an absolute path stays as given.
        const QString filePath = m_directory.absoluteFilePath(value.mid(5));
        QFile file(filePath);
        // A bare "file:" is refused first, because its empty path would resolve to the suite
        // directory itself.
        if (value.size() == 5 || !QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly)) {
            error(line, QStringLiteral("%1: cannot read the password file \"%2\"").arg(key, filePath));
            return;
        }
        // Only the first line counts: everything from the first newline is dropped, and so is the
        // carriage return of a CRLF line. "secret\r\nnext" gives "secret".
        QByteArray content = file.read(s_maximumPasswordFileSize);
        const int newline = content.indexOf('\n');
        if (newline >= 0)
            content.truncate(newline);
        if (content.endsWith('\r'))
            content.chop(1);
        m_passwords.insert(name, QString::fromUtf8(content));
        return;
    }
    // Any value without env: or file: lands here and stores no password.
    error(line, QStringLiteral("%1: give the password as env:VARIABLE or file:PATH; a password written "
                               "into suite.conf itself is not accepted")
                    .arg(key));
}

// load calls this once for each effective key. A prefixed key is stored under the name after its
// prefix, so SETTING.user is stored under "user".
void TestSuite::apply(const QString &key, const QString &value, int line)
{
    if (key.startsWith(s_settingPrefix)) {
        m_settings.insert(key.mid(s_settingPrefix.size()), value);
    } else if (key.startsWith(s_passwordPrefix)) {
        readPassword(key, key.mid(s_passwordPrefix.size()), value, line);
    } else if (key == QLatin1String("AUT")) {
        m_aut = value;
    } else if (key == QLatin1String("LANGUAGE")) {
        // A supported language is stored in canonical form, so "py" becomes "Python"; an
        // unsupported one leaves the JavaScript default.
        if (extensionForLanguage(value).isEmpty())
            error(line, QStringLiteral("LANGUAGE \"%1\" is not supported; supported: %2")
                            .arg(value.left(60), supportedLanguages().join(QLatin1String(", "))));
        else
            m_language = canonicalLanguageName(value);
    } else if (key == QLatin1String("WRAPPERS")) {
        m_wrappers = SuiteConfParser::splitList(value);
    } else if (key == QLatin1String("OBJECTMAP")) {
        // A non-empty value is resolved from the suite directory and cleaned, so
        // "../shared/objects.map" points beside the suite.
        if (value.isEmpty())
            error(line, QStringLiteral("OBJECTMAP is empty"));
        else
            m_objectMap = QDir::cleanPath(m_directory.absoluteFilePath(value));
    } else if (key == QLatin1String("NAMINGSCHEME")) {
        readNumber(key, value, line, &m_namingScheme);
    } else if (key == QLatin1String("VERSION")) {
        readNumber(key, value, line, &m_version);
    } else if (key == QLatin1String("IMPLICITAUTSTART")) {
        readBool(key, value, line, &m_implicitAutStart);
    } else if (key == QLatin1String("ENVVARS")) {
        m_envVarFile = value;
    } else if (key == QLatin1String("CLASSPATH")) {
        m_classPath = value;
    } else if (key == QLatin1String("CWD")) {
        m_cwd = value;
    } else if (key == QLatin1String("HOOK_SUB_PROCESSES")) {
        readBool(key, value, line, &m_hookSubProcesses);
    } else if (key == QLatin1String("USE_WHITELIST")) {
        readBool(key, value, line, &m_useWhiteList);
    } else if (key == QLatin1String("LAUNCHER")) {
        m_launcher = value;
    } else if (key == QLatin1String("LAUNCHER_ARGS")) {
        m_launcherArgs = SuiteConfParser::splitWords(value);
    } else if (key == QLatin1String("TEST_CASES")) {
        for (const QString &name : SuiteConfParser::splitList(value)) {
            // Each name must be a direct child directory of the suite: names with a slash, "." and
            // ".." are refused before the filesystem check. A repeated name is kept once, at its
            // first place.
            if (name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String(".")
                || !QFileInfo(m_directory.filePath(name)).isDir())
                error(line, QStringLiteral("TEST_CASES names \"%1\", which is no test case directory of this suite")
                                .arg(name.left(60)));
            else if (!m_listedTestCases.contains(name))
                m_listedTestCases << name;
        }
    }
}

QString TestSuite::aut() const
{
    // A non-empty override wins. An empty override counts as none, so the command line cannot set
    // these values to empty; the getters below follow the same rule.
    return m_autOverride.isEmpty() ? m_aut : m_autOverride;
}

QString TestSuite::envVarFileName() const
{
    return m_envVarFileOverride.isEmpty() ? m_envVarFile : m_envVarFileOverride;
}

QString TestSuite::classPathEnvironment() const
{
    // CLASSPATH "lib/a.jar" gives "CLASSPATH=lib/a.jar".
    return m_classPath.isEmpty() ? QString() : QStringLiteral("CLASSPATH=") + m_classPath;
}

QString TestSuite::applicationLauncher() const
{
    return m_launcherOverride.isEmpty() ? m_launcher : m_launcherOverride;
}

QStringList TestSuite::applicationLauncherArgs() const
{
    return m_launcherArgsOverride.isEmpty() ? m_launcherArgs : m_launcherArgsOverride;
}

void TestSuite::scanTestCaseDirectories(QStringList *names, QStringList *undecodable) const
{
    // Not QDir: it leaves out, without a word, every name the locale's encoding cannot decode.
    const QByteArray directory = QFile::encodeName(m_directory.path());
    // A directory that cannot be opened yields no names and no error.
    DIR *stream = opendir(directory.constData());
    if (!stream)
        return;
    while (const dirent *entry = readdir(stream)) {
        const QByteArray raw(entry->d_name);
        // Only names starting with the bytes "tst_" count.
        if (!raw.startsWith("tst_"))
            continue;
        // Links to directories count, as they did for QDir.
        struct stat info{};
        // stat follows links; an entry that stat cannot read is skipped as well.
        if (stat((directory + '/' + raw).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        const QString name = QFile::decodeName(raw);
        // A name counts as decodable when the locale's encoding turns it back into the same bytes.
        // A lossy name goes to *undecodable, or is dropped when undecodable is null.
        if (QFile::encodeName(name) == raw)
            *names << name;
        else if (undecodable)
            *undecodable << readableFileName(raw);
    }
    closedir(stream);
    // The sort compares the decoded QStrings, not the raw bytes.
    std::sort(names->begin(), names->end());
    if (undecodable)
        std::sort(undecodable->begin(), undecodable->end());
}

QStringList TestSuite::undecodableTestCases() const
{
    QStringList names;
    QStringList undecodable;
    scanTestCaseDirectories(&names, &undecodable);
    return undecodable;
}

QStringList TestSuite::testCases() const
{
    QStringList names;
    scanTestCaseDirectories(&names, nullptr);
    // TEST_CASES only orders: a directory it leaves out still runs, after the listed ones.
    QStringList ordered = m_listedTestCases;
    // TEST_CASES "tst_b" with directories tst_a, tst_b and tst_c gives tst_b, tst_a, tst_c.
    for (const QString &name : qAsConst(names)) {
        if (!ordered.contains(name))
            ordered << name;
    }
    return ordered;
}

// Case-insensitive match on name or extension: "PY" and "python" both give "py".
QString TestSuite::extensionForLanguage(const QString &language)
{
    for (const Language &known : s_languages) {
        if (language.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0
            || language.compare(QLatin1String(known.extension), Qt::CaseInsensitive) == 0)
            return QLatin1String(known.extension);
    }
    return QString();
}

QStringList TestSuite::supportedLanguages()
{
    QStringList names;
    for (const Language &known : s_languages)
        names << QLatin1String(known.name);
    return names;
}

QStringList TestSuite::selectedTestCasesOfAllShards(const QStringList &testCases, quint32 randomSeed) const
{
    // A test case whose config.xml cannot be read has no tags here, so a tag filter cannot pick
    // it.
    const auto tagsOf = [this](const QString &name) {
        const FunctionCallResult<TestConfig> config =
            readTestConfig(QDir(m_directory.filePath(name)).filePath(QStringLiteral("config.xml")));
        return config.failed() ? QStringList() : config.value().tags;
    };
    const QStringList selected =
        TestCaseSelection::select(this->testCases(), testCases, m_skippedTestCases, m_tags, tagsOf);
    // Seed 0 keeps the selection order; any other seed gives TestCaseSelection's shuffle for that
    // seed, so the same seed repeats the same order.
    return randomSeed == 0 ? selected : TestCaseSelection::shuffled(selected, randomSeed);
}

QStringList TestSuite::selectedTestCases(const QStringList &testCases, quint32 randomSeed) const
{
    const QStringList all = selectedTestCasesOfAllShards(testCases, randomSeed);
    // A count of 0 or 1 means no sharding, and the index is then ignored.
    if (m_shardCount <= 1)
        return all;
    // The shard's members follow from the names alone; its order is that of the whole run.
    return TestCaseShards::shard(all, m_shardIndex, m_shardCount, m_shardDurations);
}

void TestSuite::setShard(int index, int count, const QHash<QString, double> &durations)
{
    // Only stores the values; they take effect in selectedTestCases.
    m_shardIndex = index;
    m_shardCount = count;
    m_shardDurations = durations;
}

} // namespace Pravik
