// The pieces of the interactive modes that stand on their own: the command prompt on a
// descriptor, AUT addresses by URI, the XML data file of a recording, and the commands of
// the application starter.

#include "runner/appstarter.h"
#include "runner/autaddressuri.h"
#include "runner/commandprompt.h"
#include "runner/recorder.h"

#include "../support/scopedapplication.h"
#include "../support/stderrcapture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace Pravik::Testing {
namespace {

// Owns both ends of a POSIX pipe. The read end goes to the prompt, and closing the write end is
// what makes the prompt see end of input.
class Pipe
{
public:
    Pipe() { EXPECT_EQ(::pipe(m_fds), 0); }
    ~Pipe()
    {
        // closeWrite sets the write end to -1, so the destructor does not close it again after a
        // test has already closed it.
        closeWrite();
        ::close(m_fds[0]);
    }
    int readEnd() const { return m_fds[0]; }
    void write(const QByteArray &bytes) { ASSERT_EQ(::write(m_fds[1], bytes.constData(), size_t(bytes.size())), bytes.size()); }
    void closeWrite()
    {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }

private:
    int m_fds[2] = {-1, -1};
};

// Runs the prompt until its input has ended; the lines it handed on.
QStringList promptLines(Pipe &pipe)
{
    // The application object gives the prompt's notifications an event loop to be delivered in.
    const ScopedApplication application("interactivemodes_test");
    CommandPrompt prompt(pipe.readEnd());
    QStringList lines;
    bool ended = false;
    QObject::connect(&prompt, &CommandPrompt::lineRead, [&lines](const QString &line) { lines << line; });
    QObject::connect(&prompt, &CommandPrompt::endOfInput, [&ended] { ended = true; });
    prompt.start();
    QElapsedTimer limit;
    limit.start();
    // Waits at most 30 seconds, waking at least every 50 ms, so a prompt that never signals the
    // end fails the test instead of hanging it.
    while (!ended && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(prompt.isActive());
    return lines;
}

TEST(CommandPrompt, HandsOnEachLineAndTheLastOneWithoutLineFeed)
{
    Pipe pipe;
    // A carriage return before the line feed is dropped and an empty line is still handed on. The
    // last line is handed on at end of input even without a line feed.
    pipe.write("endrecord\r\n\nexit now\nlast");
    pipe.closeWrite();
    EXPECT_EQ(promptLines(pipe), (QStringList{"endrecord", "", "exit now", "last"}));
    EXPECT_EQ(CommandPrompt::commandWord(QStringLiteral("  exit now")), QStringLiteral("exit"));
    // A line of only blanks has no command word and gives a null string.
    EXPECT_EQ(CommandPrompt::commandWord(QStringLiteral(" \t")), QString());
}

TEST(CommandPrompt, ALineTooLongIsCutAndItsRestIsNoCommand)
{
    // A longer line keeps its first s_maxLineBytes bytes. The bytes past the limit, up to the next
    // line feed, are thrown away, so text such as exit stuck on behind the cut never runs.
    const int max = CommandPrompt::s_maxLineBytes;
    const QString cut(max, QLatin1Char('x'));
    const struct
    {
        const char *name;
        QByteArray input;
        QStringList lines;
    } cases[] = {
        {"rest read after the cut", QByteArray(max, 'x') + "exit\nnext\n", {cut, "next"}},
        // Its line feed arrives with the same read as the bytes past the limit.
        {"line feed read with the rest", "a\n" + QByteArray(20000, 'x') + " exit\nnext\n", {"a", cut, "next"}},
        {"just fits", QByteArray(max, 'x') + "\nnext\n", {cut, "next"}},
        {"no line feed", QByteArray(max + 10, 'x'), {cut}},
        // Dropped at the speed it is read: a piece a tick would take minutes.
        {"rest of many megabytes", QByteArray(20 << 20, 'x') + "\nexit\n", {cut, "exit"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        // Written from another thread, so that the write never waits for a full pipe.
        std::thread writer([&pipe, input = c.input] {
            pipe.write(input);
            pipe.closeWrite();
        });
        const QStringList lines = promptLines(pipe);
        writer.join();
        EXPECT_EQ(lines, c.lines);
    }
}

struct UriCase
{
    const char *uri;
    const char *error; // empty: the address below
    const char *host;
    int port;
    int appid;
};

TEST(AutAddressUri, ReadsHostPortAndApplicationIdOrSaysWhatIsWrong)
{
    // With no port in the authority the port is 4322, and the first path segment gives the
    // application id, even after an empty segment. A missing, non-numeric, zero or 65536 segment
    // is reported under the port messages.
    const UriCase cases[] = {
        {"runningaut://example.org:4400/17", "", "example.org", 4400, 17},
        {"runningaut://10.0.0.2//3/x", "", "10.0.0.2", 4322, 3},
        {"http://example.org/3", "Unsupported AUT URI scheme", "", 0, 0},
        {"runningaut://example.org", "AUT URI must specify port number", "", 0, 0},
        {"runningaut://example.org/abc", "AUT URI specified an invalid port number", "", 0, 0},
        {"runningaut://example.org/65536", "AUT URI specified an invalid port number", "", 0, 0},
        {"runningaut://example.org/0", "AUT URI specified an invalid port number", "", 0, 0},
    };
    for (const UriCase &c : cases) {
        // Each case either returns an address, which must match, or throws std::runtime_error,
        // whose text must equal the expected error. A throw where none was expected fails on the
        // comparison against the empty string.
        try {
            const AutAddress address = autAddressFromUri(QString::fromLatin1(c.uri));
            EXPECT_STREQ(c.error, "") << c.uri;
            EXPECT_EQ(address.host, QLatin1String(c.host));
            EXPECT_EQ(address.port, c.port);
            EXPECT_EQ(address.appid, c.appid);
            // Writing the address back as a URI and reading it again must keep the application id.
            EXPECT_EQ(autAddressFromUri(autAddressUri(address).toString()).appid, address.appid);
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), c.error) << c.uri;
        }
    }
}

TEST(Recorder, AnAddressIsListedOnce)
{
    Recorder recorder(QStringLiteral("/dev/null"));
    // The repeated URI and an equal address added directly are each kept once, leaving two
    // addresses.
    recorder.addAutUris({"runningaut://h:1/2", "runningaut://h:1/2", "runningaut://h:1/3"});
    recorder.addAut(AutAddress{QStringLiteral("h"), 1, 3});
    EXPECT_EQ(recorder.auts().size(), 2);
    EXPECT_THROW(recorder.addAutUris({"ftp://h/1"}), std::runtime_error);
}

TEST(Recorder, TheDataFileHasItsExactForm)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The CDATA end marker inside the snippet is split across two sections so the section does not
    // close early, and é is written as UTF-8. Each gesture's text is wrapped in a gestures element
    // inside its own CDATA section.
    ASSERT_TRUE(Recorder::writeDataFile(&buffer, QStringLiteral("function main() {\n"),
                                        QString::fromUtf8("    type(waitForObject(\":x\"), \"]]>é\");\n"),
                                        {{QStringLiteral("swipe"), QStringLiteral(" <gesture name='swipe'/>\n")}}));
    EXPECT_EQ(buffer.data(),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<recording version=\"1.0\">\n"
                         "<scriptHeader><![CDATA[function main() {\n]]></scriptHeader>\n"
                         "<scriptSnippet><![CDATA[    type(waitForObject(\":x\"), \"]]]]><![CDATA[>\xc3\xa9\");\n]]>"
                         "</scriptSnippet>\n"
                         "<gesture name=\"swipe\"><![CDATA[<gestures version='1.0'>\n"
                         " <gesture name='swipe'/>\n"
                         "</gestures>\n"
                         "]]></gesture>\n"
                         "</recording>\n"));
}

TEST(AppStarter, ExitEndsTheRunAndOtherCommandsAreReported)
{
    AppStarter starter(false, -1);
    EXPECT_EQ(starter.session().runnerMode(), ApplicationStarterMode);
    EXPECT_TRUE(starter.session().configuration().ideMode);
    StderrCapture capture;
    starter.executeCommand(QStringLiteral("bogus  arguments"));
    // An empty command prints nothing, so only the one unknown-command line is captured.
    starter.executeCommand(QString());
    EXPECT_EQ(capture.text(), "Unknown Command: bogus  arguments\n");
}

// Standard output into a file while it lives.
class StdoutCapture
{
public:
    // stdout is flushed before the redirect so earlier buffered output is not captured. The saved
    // descriptor lets restore put the real output back.
    StdoutCapture()
    {
        EXPECT_TRUE(m_file.open());
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    std::string text()
    {
        // Restoring flushes what was printed into the file before the file is read.
        restore();
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        // -1 marks the real output as restored, so the destructor after text() does nothing.
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

TEST(AppStarter, ACrashIsAnnouncedOnceWithItsBacktrace)
{
    AppStarter starter(false, -1);
    StdoutCapture capture;
    // The hook and the server both report the crash.
    starter.session().lifecycle().appCrashed(AutAddress{QStringLiteral("127.0.0.1"), 4322, 5}, QStringLiteral("#0 main ()"));
    // The same crash reported a second time must not be printed again.
    starter.session().lifecycle().appCrashed(AutAddress{QStringLiteral("127.0.0.1"), 4322, 5}, QStringLiteral("#0 main ()"));
    EXPECT_EQ(capture.text(), "application crashed: 127.0.0.1:4322 5\n--- Start Backtrace ---\n#0 main ()\n"
                              "--- End Backtrace ---\n");
    EXPECT_FALSE(starter.isPostMortemWaitRunning());
}

} // namespace
} // namespace Pravik::Testing
