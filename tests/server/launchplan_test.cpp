// The server's decisions about starting and attaching, checked without starting anything:
// the request and the settings go in, the program, arguments, working directory and
// environment (or the refusal) come out.

#include "server/launchplan.h"

#include "server/serversettings.h"

#include "objectmodel/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class LaunchPlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // apps/work is the site's current directory; the "@server" case expects the plan's working
        // directory to be exactly this path, and the ".." case resolves against it.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("apps/work")));
        // Only the owner execute bit is added, and only for calc; "plain" keeps its default
        // permissions, which the refusal table expects to end in StartFailure rather than
        // ProgramMissing.
        write(QStringLiteral("apps/calc"), "#!/bin/sh\n", true);
        write(QStringLiteral("apps/plain"), "not a program\n", false);
        // An empty file is enough here; the first test removes it to show that the plan falls back
        // to an unhooked start.
        write(QStringLiteral("lib/libpravikhook.so"), "", false);
        // Writes server.ini with only the two AUTs mappings; a test that needs more entries calls
        // settings() again with its extra lines.
        settings(QString());
        m_site.hookLibrary = path(QStringLiteral("lib/libpravikhook.so"));
        m_site.serverHost = QStringLiteral("127.0.0.1");
        m_site.serverPort = 4711;
        // An LD_PRELOAD already in the site's environment lets the tests check that the hook
        // library is put in front of it, and that the inherited value is left as it was when there
        // is no hook.
        m_site.environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libinherited.so"));
        m_site.environment.insert(QStringLiteral("KEPT"), QStringLiteral("yes"));
        m_site.currentDirectory = path(QStringLiteral("apps/work"));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    void write(const QString &relative, const QByteArray &content, bool executable) const
    {
        // Parent directories are made first, so nested paths such as lib/libpravikhook.so can be
        // written straight from SetUp.
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        // A fatal gtest assertion in a helper returns only from the helper, so SetUp goes on after
        // a failed write; the failure is still recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    void settings(const QString &extra)
    {
        // The three-argument arg() fills %1, %2 and %3 in one pass, so a '%' inside a temporary
        // path is not substituted again; extra is appended verbatim and must supply its own
        // newlines.
        write(QStringLiteral("server.ini"),
              QStringLiteral("[General]\nAUTs/calc = \"%1\"\nAUTs/plain = \"%2\"\n%3")
                  .arg(path(QStringLiteral("apps/calc")), path(QStringLiteral("apps/plain")), extra)
                  .toUtf8(),
              false);
        // Each call builds a new ServerSettings from the file just written and replaces the one
        // the site shares.
        m_site.settings = std::make_shared<const ServerSettings>(path(QStringLiteral("server.ini")));
    }
    // Only autCommand is set; every other field keeps its default, so each test shows exactly what
    // it adds to the request.
    static AutStartRequest request(const QString &command)
    {
        AutStartRequest start;
        start.autCommand = command;
        return start;
    }

    QTemporaryDir m_dir;
    LaunchSite m_site;
};

// "calc" is looked up in the AUTs mapping, and the command is split on spaces with the quoted "two
// words" kept as one argument; with no cwd requested, the working directory is the program's own
// directory (apps), not the site's apps/work.
TEST_F(LaunchPlanTest, AMappedAutStartsWithTheHookAndWhatItNeedsToFindTheServer)
{
    AutStartRequest start = request(QStringLiteral("calc --mode \"two words\""));
    // Only the first '=' separates the name from the value, so FROM_TEST must come out as "1=2".
    start.environment << QStringLiteral("FROM_TEST=1=2");
    start.testCaseName = QStringLiteral("tst_add");
    LaunchPlan plan;
    LaunchRefusal refusal;
    // The application id 7 and the token reach the AUT only through the PRAVIK_* variables checked
    // below; the refusal reason is printed if planning fails.
    ASSERT_TRUE(planLaunch(start, m_site, 7, "launch-token", &plan, &refusal)) << qPrintable(refusal.reason);
    EXPECT_EQ(plan.name, QStringLiteral("calc"));
    EXPECT_EQ(plan.program, path(QStringLiteral("apps/calc")));
    EXPECT_EQ(plan.arguments, (QStringList{"--mode", "two words"}));
    EXPECT_EQ(plan.workingDirectory, path(QStringLiteral("apps")));
    EXPECT_TRUE(plan.hooked);
    const QProcessEnvironment &environment = plan.environment;
    EXPECT_EQ(environment.value("PRAVIK_SERVER_HOST"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(environment.value("PRAVIK_SERVER_PORT"), QStringLiteral("4711"));
    EXPECT_EQ(environment.value("PRAVIK_APPLICATION_ID"), QStringLiteral("7"));
    EXPECT_EQ(environment.value("PRAVIK_APPLICATION_TOKEN"), QStringLiteral("launch-token"));
    EXPECT_EQ(environment.value("PRAVIK_AUT_NAME"), QStringLiteral("calc"));
    EXPECT_EQ(environment.value("PRAVIK_TESTCASE_NAME"), QStringLiteral("tst_add"));
    EXPECT_EQ(environment.value("FROM_TEST"), QStringLiteral("1=2"));
    EXPECT_EQ(environment.value("KEPT"), QStringLiteral("yes"));
    // The hook comes first and the inherited value follows, colon-joined: "<hook
    // path>:libinherited.so".
    EXPECT_EQ(environment.value("LD_PRELOAD"), m_site.hookLibrary + QStringLiteral(":libinherited.so"));

    // Without the hook library the AUT starts all the same, unhooked.
    QFile::remove(m_site.hookLibrary);
    // The same request is planned again into the same plan object after the library is removed:
    // planning still succeeds, hooked turns false and LD_PRELOAD keeps only the inherited entry.
    ASSERT_TRUE(planLaunch(start, m_site, 7, "launch-token", &plan, &refusal));
    EXPECT_FALSE(plan.hooked);
    EXPECT_EQ(plan.environment.value("LD_PRELOAD"), QStringLiteral("libinherited.so"));
}

TEST_F(LaunchPlanTest, QtQuickUnderTheOffscreenPlatformDrawsInSoftwareUnlessTheUserChoseABackend)
{
    struct Case
    {
        QStringList environment;
        bool backendSet;
        QString expectedBackend;
    };
    // Offscreen with no backend gets "software"; a backend the request sets is kept, even an empty
    // one (present with an empty value); any other platform leaves the variable unset.
    const Case cases[] = {
        {{"QT_QPA_PLATFORM=offscreen"}, true, QStringLiteral("software")},
        {{"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=openvg"}, true, QStringLiteral("openvg")},
        {{"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND="}, true, QString()},
        {{"QT_QPA_PLATFORM=xcb"}, false, QString()},
    };
    for (const Case &c : cases) {
        AutStartRequest start = request(QStringLiteral("calc"));
        start.environment = c.environment;
        LaunchPlan plan;
        LaunchRefusal refusal;
        ASSERT_TRUE(planLaunch(start, m_site, 7, "launch-token", &plan, &refusal)) << qPrintable(refusal.reason);
        // contains() is checked separately because QProcessEnvironment::value() returns an empty
        // string both for an absent variable and for one set to "".
        EXPECT_EQ(plan.environment.contains(QStringLiteral("QT_QUICK_BACKEND")), c.backendSet)
            << qPrintable(c.environment.join(' '));
        EXPECT_EQ(plan.environment.value(QStringLiteral("QT_QUICK_BACKEND")), c.expectedBackend)
            << qPrintable(c.environment.join(' '));
    }
}

// With a launcher, the plan's program is the launcher and its arguments are the launcher
// arguments, then the resolved AUT path, then the AUT's own arguments.
TEST_F(LaunchPlanTest, ALauncherRunsTheAutAndTheWorkingDirectoryFollowsTheRequest)
{
    AutStartRequest start = request(QStringLiteral("calc -x"));
    start.launcher = QStringLiteral("env");
    start.launcherArgs = QStringList{"-u", "UNUSED"};
    start.cwd = QStringLiteral("@server");
    LaunchPlan plan;
    LaunchRefusal refusal;
    ASSERT_TRUE(planLaunch(start, m_site, 3, "t", &plan, &refusal)) << qPrintable(refusal.reason);
    // Only the "/env" suffix is checked, because the directory where env is found depends on the
    // machine running the test.
    EXPECT_TRUE(plan.program.endsWith(QLatin1String("/env"))) << qPrintable(plan.program);
    EXPECT_EQ(plan.arguments, (QStringList{"-u", "UNUSED", path(QStringLiteral("apps/calc")), "-x"}));
    EXPECT_EQ(plan.workingDirectory, m_site.currentDirectory);

    start.launcher.clear();
    // ".." is resolved against the site's current directory, apps/work, giving apps; both sides
    // are canonicalised because the plan may keep the unresolved "apps/work/.." form.
    start.cwd = QStringLiteral("..");
    ASSERT_TRUE(planLaunch(start, m_site, 3, "t", &plan, &refusal)) << qPrintable(refusal.reason);
    EXPECT_EQ(QDir(plan.workingDirectory).canonicalPath(), QDir(path(QStringLiteral("apps"))).canonicalPath());
}

// Table of refusals: an unmapped name gives AutNotFound, a nonexistent absolute path or launcher
// gives ProgramMissing, a non-executable file or a missing working directory gives StartFailure,
// and two "Qt" wrappers give MultipleToolkitWrappers.
TEST_F(LaunchPlanTest, WhatCannotBeStartedIsRefusedWithItsCode)
{
    struct Case
    {
        const char *name;
        QString command;
        QStringList wrappers;
        QString launcher;
        QString cwd;
        StartError::Code code;
    };
    const Case cases[] = {
        {"launcher AUT", QStringLiteral("__pravik__vncaut"), {}, {}, {}, StartError::AutNotFound},
        {"unknown name", QStringLiteral("nosuchaut"), {}, {}, {}, StartError::AutNotFound},
        {"missing absolute path", path(QStringLiteral("apps/gone")), {}, {}, {}, StartError::ProgramMissing},
        {"not executable", QStringLiteral("plain"), {}, {}, {}, StartError::StartFailure},
        {"two toolkits", QStringLiteral("calc"), {"Qt", "Qt"}, {}, {}, StartError::MultipleToolkitWrappers},
        {"missing launcher", QStringLiteral("calc"), {}, QStringLiteral("no-such-launcher-here"), {}, StartError::ProgramMissing},
        {"missing working directory", QStringLiteral("calc"), {}, {}, path(QStringLiteral("nowhere")), StartError::StartFailure},
    };
    for (const Case &c : cases) {
        AutStartRequest start = request(c.command);
        start.wrappers = c.wrappers;
        start.launcher = c.launcher;
        start.cwd = c.cwd;
        LaunchPlan plan;
        LaunchRefusal refusal;
        // The plan and the refusal are fresh on each pass, so a code left over from an earlier
        // case cannot satisfy a later one; every refusal must also carry a non-empty reason.
        EXPECT_FALSE(planLaunch(start, m_site, 1, "t", &plan, &refusal)) << c.name;
        EXPECT_EQ(refusal.code, c.code) << c.name;
        EXPECT_FALSE(refusal.reason.isEmpty()) << c.name;
    }
}

TEST_F(LaunchPlanTest, AnAttachableAutIsFoundByItsRegisteredAddress)
{
    // Registers four attachable entries: a bare port, a bracketed IPv6 address with a port,
    // host:port, and one whose port is not a number.
    settings(QStringLiteral("AttachableAUTs/portonly = \"4711\"\nAttachableAUTs/v6 = \"[::1]:4712\"\n"
                            "AttachableAUTs/remote = \"testhost:4713\"\nAttachableAUTs/broken = \"testhost:port\"\n"));
    struct Case
    {
        const char *name;
        QString address;
        StartError::Code code;
    };
    const Case cases[] = {
        {"portonly", QStringLiteral("127.0.0.1:4711"), StartError::InvalidApplicationId},
        {"v6", QStringLiteral("::1:4712"), StartError::InvalidApplicationId},
        {"remote", QStringLiteral("testhost:4713"), StartError::InvalidApplicationId},
        {"broken", QString(), StartError::AttachInvalidEntry},
        {"unregistered", QString(), StartError::AttachNotRegistered},
    };
    for (const Case &c : cases) {
        AttachTarget target;
        LaunchRefusal refusal;
        // planAttach takes the settings alone, not the LaunchSite; the request's command is the
        // registered name, and "unregistered" matches no entry.
        const bool planned = planAttach(request(QString::fromLatin1(c.name)), *m_site.settings, &target, &refusal);
        EXPECT_EQ(planned, !c.address.isEmpty()) << c.name;
        if (planned)
            EXPECT_EQ(target.address(), c.address) << c.name;
        else
            EXPECT_EQ(refusal.code, c.code) << c.name;
    }
}

} // namespace
} // namespace Pravik
