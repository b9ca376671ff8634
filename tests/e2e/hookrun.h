#pragma once

// A one-test-case suite against the real address book: the real pravikrunner starts its own
// server (--local), which starts examples/addressbook with the real hook, all under the
// offscreen platform. A test writes the script, runs the suite and reads the JSON report.

#include "reportfiles.h"

#include "objectmodel/qtprinters.h"
#include "support/runnerprocess.h"
#include "support/testfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <ostream>

namespace Pravik::Testing {

// Safety net only: every run ends on its own long before.
constexpr int kHookRunLimitMs = 150000;

inline std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The lines that contain every one of the fragments.
inline QStringList linesWith(const QStringList &lines, const QStringList &fragments)
{
    QStringList found;
    for (const QString &line : lines) {
        bool all = true;
        for (const QString &fragment : fragments)
            all = all && line.contains(fragment);
        if (all)
            found << line;
    }
    return found;
}

class HookRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("settings/ver1"))));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("runtime"))));
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        serverSettings(QString());
        write(QStringLiteral("suite/suite.conf"),
              QStringLiteral("AUT=addressbook\nLANGUAGE=JavaScript\nWRAPPERS=Qt\nIMPLICITAUTSTART=false\n"));
        m_environment = runnerEnvironment();
        m_environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("settings")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        for (const char *fault : {"ADDRESSBOOK_CRASH_ON", "ADDRESSBOOK_HANG_ON"})
            m_environment.remove(QString::fromLatin1(fault));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    void write(const QString &relative, const QString &text) const
    {
        ASSERT_TRUE(writeTestFile(path(relative), text.toUtf8()));
    }

    // The server finds "addressbook" through these settings; further [General] lines follow.
    void serverSettings(const QString &general) const
    {
        write(QStringLiteral("settings/ver1/server.ini"),
              QStringLiteral("[General]\nAUTs/addressbook = \"%1\"\n%2").arg(m_addressBookPath, general));
    }
    void testCase(const QString &script, const QString &name = QStringLiteral("tst_case")) const
    {
        write(QStringLiteral("suite/%1/test.js").arg(name), script);
    }
    void names(const QString &script) const { write(QStringLiteral("suite/shared/scripts/names.js"), script); }

    // An address book file with these contacts, each "First Last".
    QString addressBook(const QStringList &contacts) const
    {
        QString list;
        for (const QString &contact : contacts) {
            const QStringList parts = contact.split(QLatin1Char(' '));
            list += QStringLiteral("%1{\"firstName\": \"%2\", \"lastName\": \"%3\"}")
                        .arg(list.isEmpty() ? QString() : QStringLiteral(", "), parts.value(0), parts.value(1));
        }
        const QString relative = QStringLiteral("book.json");
        write(relative, QStringLiteral("{\"format\": \"addressbook\", \"version\": 1, \"contacts\": [%1]}").arg(list));
        return path(relative);
    }

    void setAutEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    QProcessEnvironment environment() const { return m_environment; }

    ProcessRun runSuite(const QStringList &options = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH),
                      QStringList{"--testsuite", "suite", "--local", "--reportgen", "json," + path("r.json")} + options);
        return finishProcess(process, kHookRunLimitMs);
    }

    QList<QJsonObject> runs(const QString &name = QStringLiteral("tst_case")) const
    {
        return jsonTestCaseRuns(readJsonReport(path(QStringLiteral("r.json"))), name);
    }
    // The results of the test case's only run, as "type|message|detail" lines.
    QStringList results(const QString &name = QStringLiteral("tst_case")) const
    {
        const QList<QJsonObject> all = runs(name);
        EXPECT_EQ(all.size(), 1) << name.toStdString();
        return resultLines(all.value(0));
    }

    // Runs the suite of tst_case: it passes, and its result holds exactly that many passes
    // and nothing else.
    void expectOnlyPasses(int passes) const
    {
        const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList lines = results();
        EXPECT_EQ(linesWith(lines, {"pass|"}).size(), passes) << joined(lines);
        EXPECT_EQ(lines.size(), passes) << joined(lines);
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    // The build of the sample application that "addressbook" starts.
    QString m_addressBookPath = QStringLiteral(ADDRESSBOOK_PATH);
};

// A Qt major version the sample application and the test programs are built for: the same
// test case runs against each build.
struct QtBuild
{
    const char *name;
    // What the build's file name adds to the Qt 5 build's (addressbook-qt6).
    const char *suffix;
};

inline const QtBuild kQtBuilds[] = {
    {"Qt5", ""},
#ifdef PRAVIK_HOOK_QT6
    {"Qt6", "-qt6"},
#endif
};

inline std::string qtBuildName(const ::testing::TestParamInfo<QtBuild> &info)
{
    return info.param.name;
}

// A HookRun whose programs are the builds for one Qt major version.
class HookRunPerQt : public HookRun, public ::testing::WithParamInterface<QtBuild>
{
protected:
    void SetUp() override
    {
        m_addressBookPath = program(ADDRESSBOOK_PATH);
        HookRun::SetUp();
    }

    // The test program at path (its Qt 5 build) built for this case's Qt major version.
    QString program(const char *path) const { return QString::fromLatin1(path) + QLatin1String(GetParam().suffix); }
};


// A port that was free a moment ago; pravikstartaut fails clearly if another process took it.
inline quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Whether some process listens on the loopback port (read from /proc, without connecting,
// which the hook would take for a test).
inline bool listening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A")
            return true;
    }
    return false;
}

} // namespace Pravik::Testing
