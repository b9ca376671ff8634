// pravikrunner --inspect against the real address book: a server of its own, the real hook,
// the commands written to the runner's standard input and its replies read back.

#include "objectmodel/qtprinters.h"
#include "support/fulltmpfs.h"
#include "support/processtree.h"
#include "support/runnerprocess.h"
#include "support/testfile.h"
#include "support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

namespace Pravik::Testing {
namespace {

// Safety net only: every reply comes long before.
constexpr int kReplyLimitMs = 60000;

// The main window's name in the inspector's own name syntax; commands embed it verbatim and
// replies are compared against it character for character, so it must match what the hook prints
// exactly.
const QString kMainWindow = QStringLiteral("{type='AddressBook::MainWindow' objectName='mainWindow'}");
// The table's name without a window; convertName turns it into the same name with
// window=kMainWindow added, as the second test checks.
const QString kTable = QStringLiteral("{type='QTableWidget' objectName='contactTable'}");

// Each test gets its own temporary directory, a fresh server and a runner in --inspect mode for
// the AUT named by autName(). Commands go to the runner's standard input. Its standard output is
// split into lines, and those prefixed "SSPY:" are queued in m_replies for the reply readers.
class Inspector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("settings/ver1"))));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("runtime"))));
        // XDG_RUNTIME_DIR points here, and the XDG base directory rules expect a runtime directory
        // that only its owner may access.
        QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(writeTestFile(path(QStringLiteral("settings/ver1/server.ini")),
                                  QStringLiteral("[General]\nAUTs/addressbook = \"%1\"\nAUTs/quicktestapp = \"%2\"\n")
                                      .arg(QStringLiteral(ADDRESSBOOK_PATH), QStringLiteral(QUICKTESTAPP_PATH))
                                      .toUtf8()));
        // The server and the runner share this environment: settings from the temporary directory,
        // the offscreen platform and the private runtime directory.
        QProcessEnvironment environment = runnerEnvironment();
        environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("settings")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));

        const QString listenFile = path(QStringLiteral("listen.txt"));
        m_server.setProcessEnvironment(environment);
        // Port 0 leaves the choice to the server, which writes where it listens into listenFile;
        // the runner is then told that port.
        m_server.start(QStringLiteral(PRAVIKSERVER_PATH), {"--port", "0", "--listenfile", listenFile, "--quiet"});
        // Polls until the file has content rather than merely exists; if it never does within
        // kReplyLimitMs, the ASSERT ends SetUp and the test.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(listenFile).size() > 0; }, kReplyLimitMs));
        QFile listen(listenFile);
        ASSERT_TRUE(listen.open(QIODevice::ReadOnly));
        // Keeps what follows the last colon of the first line: for a line such as host:40123 the
        // port is "40123".
        const QString port = QString::fromLatin1(listen.readLine()).trimmed().section(QLatin1Char(':'), -1);

        m_runner.setProcessEnvironment(environment);
        m_runner.start(QStringLiteral(PRAVIKRUNNER_PATH),
                       {"--port", port, "--inspect", "--aut", autName()});
        ASSERT_TRUE(m_runner.waitForStarted());
        // Consumes every reply up to and including "@ready", so each test starts with an empty
        // reply queue; standard error is shown if it never comes.
        ASSERT_TRUE(awaitReply(QStringLiteral("@ready"))) << m_err.toStdString();
    }

    // The descendants are collected while the server still runs, because once it is killed its
    // children are reparented and no longer found under its pid.
    void TearDown() override
    {
        // The AUTs the server started outlive it; they are ended with it.
        const QList<qint64> auts = descendantPids(m_server.processId());
        // Some tests end the runner themselves (quit, closed input, a killed AUT), so it is killed
        // only while still running.
        if (m_runner.state() != QProcess::NotRunning) {
            m_runner.kill();
            m_runner.waitForFinished();
        }
        m_server.kill();
        m_server.waitForFinished();
        killAll(auts);
    }

    // Virtual so QuickInspector can start quicktestapp instead. SetUp calls it after construction
    // has finished, so the override is the one used.
    virtual QString autName() const { return QStringLiteral("addressbook"); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Only writes; nothing waits here, so several commands can be queued before their replies are
    // read.
    void command(const QString &line) { m_runner.write(line.toUtf8() + '\n'); }

    // Reads standard output until a reply line equals last; the reply lines ("SSPY:" cut
    // off) from where the previous read stopped. Empty when last never came.
    QStringList replyUntil(const QString &last)
    {
        QStringList lines;
        // Lines before the wanted one are returned with it. Lines after it stay in m_replies for
        // the next reader.
        const bool came = waitUntil(
            [&] {
                readStreams();
                while (!m_replies.isEmpty()) {
                    lines.append(m_replies.takeFirst());
                    if (lines.last() == last)
                        return true;
                }
                return false;
            },
            kReplyLimitMs);
        // On a timeout the lines read so far are dropped too, so callers only need isEmpty() to
        // tell success from failure.
        return came ? lines : QStringList();
    }
    bool awaitReply(const QString &line) { return !replyUntil(line).isEmpty(); }
    // Every reply before the first one that starts with start is discarded. An empty string means
    // the reply never came, which makes the callers' EXPECT_EQ comparisons fail visibly.
    QString awaitReplyStartingWith(const QString &start)
    {
        QString found;
        waitUntil(
            [&] {
                readStreams();
                while (!m_replies.isEmpty()) {
                    const QString line = m_replies.takeFirst();
                    if (line.startsWith(start)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            kReplyLimitMs);
        return found;
    }

    // Partial lines wait in m_out until their newline arrives, and lines without the prefix are
    // dropped. Standard error is kept whole in m_err so tests can search it. Example:
    // "SSPY:@ready\nSSPY:@st" queues "@ready" and leaves "SSPY:@st" in m_out.
    void readStreams()
    {
        m_out += QString::fromUtf8(m_runner.readAllStandardOutput());
        m_err += QString::fromUtf8(m_runner.readAllStandardError());
        int end;
        while ((end = m_out.indexOf(QLatin1Char('\n'))) >= 0) {
            const QString line = m_out.left(end);
            m_out.remove(0, end + 1);
            // mid(5) cuts off the five characters of "SSPY:".
            if (line.startsWith(QLatin1String("SSPY:")))
                m_replies.append(line.mid(5));
        }
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_runner;
    // Standard output not yet ending in a newline.
    QString m_out;
    QString m_err;
    // Replies read but not yet consumed, shared by replyUntil and awaitReplyStartingWith.
    QStringList m_replies;
};

// The top-level listing runs from @startobj "" to @end "". A trailing "\t+" marks an object that
// has children.
TEST_F(Inspector, ListsObjectsPropertiesAndMethods)
{
    command(QStringLiteral("list objects"));
    const QStringList top = replyUntil(QStringLiteral("@end \"\""));
    ASSERT_FALSE(top.isEmpty()) << m_err.toStdString();
    EXPECT_EQ(top.first(), QStringLiteral("@startobj \"\""));
    EXPECT_TRUE(top.contains(kMainWindow + QStringLiteral("\t+"))) << top.join('\n').toStdString();

    // The highlight capability adds its flag in front of the children flag.
    command(QStringLiteral("setIDECapabilities HighlightObject NoSuchCapability"));
    // Children are named with their window added. With HighlightObject enabled, the flags read
    // "H+"; the unknown capability changes nothing here.
    command(QStringLiteral("list objects \"%1\"").arg(kMainWindow));
    const QStringList children = replyUntil(QStringLiteral("@end \"%1\"").arg(kMainWindow));
    ASSERT_FALSE(children.isEmpty());
    EXPECT_TRUE(children.contains(
        QStringLiteral("{type='QTableWidget' objectName='contactTable' window=%1}\tH+").arg(kMainWindow)))
        << children.join('\n').toStdString();

    command(QStringLiteral("list properties \"%1\"").arg(kMainWindow));
    const QStringList properties = replyUntil(QStringLiteral("@end \"%1\"").arg(kMainWindow));
    // Each property line is "name=value<TAB>type".
    EXPECT_TRUE(properties.contains(QStringLiteral("objectName=mainWindow\tQString")));
    EXPECT_TRUE(properties.contains(QStringLiteral("width=640\tint"))) << properties.join('\n').toStdString();

    command(QStringLiteral("list properties \"%1\" objectName").arg(kMainWindow));
    // Asking for one property gives exactly these three lines; because the whole list is compared,
    // no stray reply may precede them.
    EXPECT_EQ(replyUntil(QStringLiteral("@end \"%1\" \"objectName\"").arg(kMainWindow)),
              (QStringList{QStringLiteral("@startprop \"%1\" \"objectName\"").arg(kMainWindow),
                           QStringLiteral("objectName=mainWindow\tQString"),
                           QStringLiteral("@end \"%1\" \"objectName\"").arg(kMainWindow)}));

    command(QStringLiteral("list methods \"%1\"").arg(kMainWindow));
    const QStringList methods = replyUntil(QStringLiteral("@end \"%1\"").arg(kMainWindow));
    // Exactly one show() entry: the method list must not repeat it.
    EXPECT_EQ(methods.count(QStringLiteral("void show()")), 1);

    // "quit" must end the runner by itself with exit code 0.
    command(QStringLiteral("quit"));
    const ProcessRun run = finishProcess(m_runner, kReplyLimitMs);
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(Inspector, ChecksAndConvertsNamesAndReportsArgumentErrorsOnStandardError)
{
    command(QStringLiteral("convertName onlyOne"));
    command(QStringLiteral("checkNames :nosuch \"%1\" nosuch.either").arg(kMainWindow));
    // Nothing came on standard output for the bad convertName: the next reply is checkNames'.
    EXPECT_EQ(replyUntil(QStringLiteral("@checked: 010")), QStringList{"@checked: 010"});
    // Standard error was read while replyUntil waited. Its lines carry the same "SSPY:" prefix and
    // never reach m_replies.
    EXPECT_TRUE(m_err.contains(QLatin1String("SSPY:Error convertName: expected 2 arguments\n"))) << m_err.toStdString();

    command(QStringLiteral("convertName \"%1\" 0").arg(kTable));
    EXPECT_EQ(awaitReplyStartingWith(QStringLiteral("@converted: ")),
              QStringLiteral("@converted: {type='QTableWidget' objectName='contactTable' window=%1}").arg(kMainWindow));

    // The unknown command and the unknown option answer only on standard error. The parent reply
    // is awaited first, because readStreams collects standard error while it waits.
    command(QStringLiteral("frobnicate"));
    command(QStringLiteral("list things"));
    command(QStringLiteral("parent \"%1\"").arg(kTable));
    EXPECT_TRUE(awaitReplyStartingWith(QStringLiteral("@parent pass ")).startsWith(QStringLiteral("@parent pass {type=")));
    EXPECT_TRUE(m_err.contains(QLatin1String("SSPY:Unknown command: frobnicate\n")));
    EXPECT_TRUE(m_err.contains(QLatin1String("SSPY:Error list: unknown option things\n")));
}

TEST_F(Inspector, WritesTheDesktopPictureAndTheTableContents)
{
    const QString picture = path(QStringLiteral("desktop.png"));
    command(QStringLiteral("grabDesktop \"%1\"").arg(picture));
    const QString reply = awaitReplyStartingWith(QStringLiteral("@grabDesktop "));
    ASSERT_TRUE(reply.startsWith(QStringLiteral("@grabDesktop pass "))) << reply.toStdString();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    // The reply names the size of the picture it wrote, checked against the file that was actually
    // read back.
    EXPECT_TRUE(reply.startsWith(QStringLiteral("@grabDesktop pass %1x%2 ").arg(image.width()).arg(image.height())));

    const QString table = path(QStringLiteral("table.xml"));
    command(QStringLiteral("retrieveTable \"%1\" \"%2\"").arg(kTable, table));
    EXPECT_EQ(awaitReplyStartingWith(QStringLiteral("@retrieveTable ")), QStringLiteral("@retrieveTable pass ") + table);
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<column>First name</column>"));

    const QString dump = path(QStringLiteral("dump.xml"));
    command(QStringLiteral("dumpObject \"%1\" \"%2\"").arg(kMainWindow, dump));
    EXPECT_EQ(awaitReplyStartingWith(QStringLiteral("@dumpObject ")), QStringLiteral("@dumpObject pass ") + dump);
    QFile dumped(dump);
    ASSERT_TRUE(dumped.open(QIODevice::ReadOnly));
    const QByteArray xml = dumped.readAll();
    EXPECT_TRUE(xml.contains("<ui version=\"1.0\">")) << xml.left(400).toStdString();
    // The table's name is accepted with its quotes escaped as &apos; or written plainly.
    EXPECT_TRUE(xml.contains("objectName=&apos;contactTable&apos;") || xml.contains("objectName='contactTable'"))
        << "the table is inside the window's dump";
    // An unknown snapshot option fails with its name quoted; the path is the same as in the
    // passing call above.
    command(QStringLiteral("dumpObject \"%1\" \"%2\" noSuchOption").arg(kMainWindow, dump));
    EXPECT_EQ(awaitReplyStartingWith(QStringLiteral("@dumpObject ")),
              QStringLiteral("@dumpObject fail Unknown snapshot option 'noSuchOption'"));

    // A name that finds no object fails with the name quoted back.
    command(QStringLiteral("retrieveTable :nosuch \"%1\"").arg(table));
    EXPECT_EQ(awaitReplyStartingWith(QStringLiteral("@retrieveTable ")),
              QStringLiteral("@retrieveTable fail Object ':nosuch' Not Found"));
}

// Each file the inspector writes, onto what a user may name: a full disk, a full device, a pipe
// that nobody reads, /dev/null and a link. A failure names the system's reason and leaves no
// file behind; a device or a pipe stays what it was; a link is followed.
TEST_F(Inspector, WritesItsFilesWholeOrFailsWithTheReason)
{
    // full.active() is false where the tmpfs could not be mounted. Its checks are then left out,
    // and the test is marked skipped only at its end.
    const FullTmpfs full(path(QStringLiteral("full")));
    const QString fifo = path(QStringLiteral("pipe"));
    // A pipe with no reader: opening it for writing must fail at once instead of blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = path(QStringLiteral("linked.out"));
    ASSERT_TRUE(writeTestFile(linked, "previous"));
    const QString link = path(QStringLiteral("link.out"));
    ASSERT_TRUE(QFile::link(linked, link));

    // Templates: line takes the file as %1; the failure texts take the file as %1 and the system's
    // reason as %2.
    struct Command
    {
        QString name;
        QString line;     // %1 is the file
        QString writeFailure; // %1 is the file, %2 the reason
        QString openFailure;
    };
    const QString tableFailure = QStringLiteral("Could not fetch table contents from '%1': ").arg(kTable);
    // arg(kTable, QStringLiteral("%1")) fills both placeholders in one pass, so the inserted "%1"
    // stays literal and later takes the file.
    const QList<Command> commands{
        {QStringLiteral("grabDesktop"), QStringLiteral("grabDesktop \"%1\""), QStringLiteral("Writing file '%1' failed: %2"),
         QStringLiteral("Writing file '%1' failed: %2")},
        {QStringLiteral("retrieveTable"), QStringLiteral("retrieveTable \"%1\" \"%2\"").arg(kTable, QStringLiteral("%1")),
         tableFailure + QStringLiteral("Writing file '%1' failed: %2"), tableFailure + QStringLiteral("Failed to open file '%1': %2")},
        {QStringLiteral("dumpObject"), QStringLiteral("dumpObject \"%1\" \"%2\"").arg(kMainWindow, QStringLiteral("%1")),
         QStringLiteral("Writing file '%1' failed: %2"), QStringLiteral("Failed to open file '%1': %2")},
    };
    for (const Command &c : commands) {
        const auto run = [&](const QString &file) {
            command(c.line.arg(file));
            return awaitReplyStartingWith(QStringLiteral("@%1 ").arg(c.name));
        };
        const QString failed = QStringLiteral("@%1 fail ").arg(c.name);
        // /dev/full opens fine, so the failure is the write's, with the reason for ENOSPC.
        EXPECT_EQ(run(QStringLiteral("/dev/full")), failed + c.writeFailure.arg("/dev/full", "No space left on device"));
        // The pipe fails at opening, so the open-failure text is expected; for grabDesktop it
        // equals the write-failure text.
        EXPECT_EQ(run(fifo), failed + c.openFailure.arg(fifo, "nothing reads from this pipe"));
        EXPECT_TRUE(run(QStringLiteral("/dev/null")).startsWith(QStringLiteral("@%1 pass ").arg(c.name))) << qPrintable(c.name);
        // Writing through the link succeeds and must keep the link a link instead of replacing it
        // with a regular file.
        EXPECT_TRUE(run(link).startsWith(QStringLiteral("@%1 pass ").arg(c.name))) << qPrintable(c.name);
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << qPrintable(c.name);
        // The target first held "previous", 8 bytes; a larger size shows the new content went
        // through the link.
        EXPECT_GT(QFileInfo(linked).size(), 8) << qPrintable(c.name);
        if (full.active()) {
            const QString file = path(QStringLiteral("full/out"));
            EXPECT_EQ(run(file), failed + c.writeFailure.arg(file, "No space left on device"));
            // A failed write on the full tmpfs must leave no partial file behind.
            EXPECT_EQ(full.leftovers(), QStringList()) << qPrintable(c.name);
        }
    }
    // After every command, /dev/full must still be a character device and the pipe still a FIFO,
    // not replaced by regular files.
    struct stat status{};
    ASSERT_EQ(::stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // Skipping only here lets every other check above count first.
    if (!full.active())
        GTEST_SKIP() << "a full disk needs a tmpfs of our own, which only root may mount";
}

// The application the server started for this test: the server's child of that name.
qint64 autPid(qint64 serverPid, const QByteArray &name)
{
    // Only the numeric entries of /proc are processes.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": the command may hold blanks, the parenthesis ends it.
        const int close = text.lastIndexOf(')');
        // In "123 (a b) S 45 …" the name runs from the first '(' to the last ')'. mid(close + 2)
        // gives "S 45 …", so fields[1] is the parent pid, 45.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1) == name && fields.size() > 1
            && fields.at(1).toLongLong() == serverPid)
            return pid;
    }
    // 0 when the server has no child of that name, which the caller asserts against.
    return 0;
}

TEST_F(Inspector, EndsWithAClearMessageWhenTheApplicationGoesAway)
{
    // The AUT must be the server's direct child named addressbook.
    const qint64 pid = autPid(m_server.processId(), "addressbook");
    ASSERT_NE(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    const ProcessRun run = finishProcess(m_runner, kReplyLimitMs);
    EXPECT_EQ(run.exitCode, 0);
    // The message may have come before or after finishProcess took over: m_err holds what
    // readStreams read, run.err the rest.
    EXPECT_TRUE((m_err + run.err).contains(QLatin1String("SSPY:Error: the application 'addressbook' has exited; the inspector ends")))
        << (m_err + run.err).toStdString();
}

TEST_F(Inspector, EndsWhenItsControllerGoesAway)
{
    // Closing standard input alone must end the runner with exit code 0.
    m_runner.closeWriteChannel();
    const ProcessRun run = finishProcess(m_runner, kReplyLimitMs);
    EXPECT_EQ(run.exitCode, 0);
}

// Same fixture; only the application that SetUp starts differs.
class QuickInspector : public Inspector
{
protected:
    QString autName() const override { return QStringLiteral("quicktestapp"); }
};

TEST_F(QuickInspector, ListsPicturesAndDumpsQtQuickItems)
{
    command(QStringLiteral("list objects"));
    const QStringList top = replyUntil(QStringLiteral("@end \"\""));
    ASSERT_FALSE(top.isEmpty()) << m_err.toStdString();
    // The top object named 'main' must be listed with the "\t+" children flag.
    EXPECT_FALSE(top.filter(QStringLiteral("objectName='main'")).filter(QStringLiteral("\t+")).isEmpty())
        << top.join('\n').toStdString();

    // Qt Quick items are addressed by dotted object names such as main.column.
    command(QStringLiteral("list objects main.column"));
    const QStringList items = replyUntil(QStringLiteral("@end \"main.column\""));
    EXPECT_FALSE(items.filter(QStringLiteral("objectName='button'")).filter(QStringLiteral("\t+")).isEmpty())
        << items.join('\n').toStdString();

    command(QStringLiteral("list properties main.column.button"));
    const QStringList properties = replyUntil(QStringLiteral("@end \"main.column.button\""));
    EXPECT_TRUE(properties.contains(QStringLiteral("presses=0\tint"))) << properties.join('\n').toStdString();

    const QString picture = path(QStringLiteral("button.xpm"));
    command(QStringLiteral("grabWindow main.column.button \"%1\"").arg(picture));
    // grabWindow answers with a byte count instead of pass or fail; the picture file is checked
    // separately.
    EXPECT_TRUE(awaitReplyStartingWith(QStringLiteral("@pixmap got ")).endsWith(QStringLiteral(" bytes")));
    EXPECT_FALSE(QImage(picture).isNull());

    const QString dump = path(QStringLiteral("column.xml"));
    command(QStringLiteral("dumpObject main.column \"%1\"").arg(dump));
    EXPECT_EQ(awaitReplyStartingWith(QStringLiteral("@dumpObject ")), QStringLiteral("@dumpObject pass ") + dump);
    QFile dumped(dump);
    ASSERT_TRUE(dumped.open(QIODevice::ReadOnly));
    // The column's dump must mention the button it contains.
    EXPECT_TRUE(dumped.readAll().contains("button"));
}

} // namespace
} // namespace Pravik::Testing
