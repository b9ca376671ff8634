/*
 * Tests the logging parts: the level rule behind Logger::isSuppressed, the category prefix
 * CategoryFormatter adds, a live Logger taking Qt's messages and passing kept ones to its writers,
 * and ConsoleWriter printing to a stream it does not own. RecordingWriter copies each record into
 * a vector the test owns, so records can be checked after the Logger is gone. The level is global,
 * so tests that change it set it back to 0.
 */
#include "logging/categoryformatter.h"
#include "logging/consolewriter.h"
#include "logging/logger.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace Pravik {
namespace {

using Logging::LogRecord;

// Keeps what it was given, so tests can look at the records the Logger passed on.
class RecordingWriter : public Logging::Writer
{
public:
    explicit RecordingWriter(std::vector<LogRecord> *records)
        : m_records(records)
    {
    }
    void write(const LogRecord &record) override { m_records->push_back(record); }

private:
    // Not owned; the test's vector must outlive the writer.
    std::vector<LogRecord> *m_records;
};

struct LevelCase
{
    const char *name;
    int level;
    std::vector<int> keptTypes; // of debug, warning, critical, fatal, info
};

class LevelRule : public ::testing::TestWithParam<LevelCase>
{
protected:
    // Resets the global level to 0, which keeps everything, so later tests start unfiltered.
    void TearDown() override { Logger::setLevel(0); }
};

// All five types are checked in every case, so a type kept by mistake fails just as one wrongly
// dropped does.
TEST_P(LevelRule, KeepsExactlyTheExpectedTypes)
{
    const LevelCase &c = GetParam();
    Logger::setLevel(c.level);
    for (int type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg}) {
        const bool kept = std::find(c.keptTypes.begin(), c.keptTypes.end(), type) != c.keptTypes.end();
        EXPECT_EQ(Logger::isSuppressed(type), !kept) << "type " << type;
    }
}

// Levels 1 to 3 keep warning and worse, critical and worse, then fatal only. 4 drops only debug, 5
// drops all, and 0 or negative levels keep everything.
INSTANTIATE_TEST_SUITE_P(
    Logger, LevelRule,
    ::testing::Values(
        LevelCase{"ZeroKeepsAll", 0, {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg}},
        LevelCase{"NegativeKeepsAll", -3, {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg}},
        LevelCase{"OneKeepsWarningsAndWorse", 1, {QtWarningMsg, QtCriticalMsg, QtFatalMsg}},
        LevelCase{"TwoKeepsCriticalAndFatal", 2, {QtCriticalMsg, QtFatalMsg}},
        LevelCase{"ThreeKeepsFatalOnly", 3, {QtFatalMsg}},
        LevelCase{"FourDropsDebugOnly", 4, {QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg}},
        LevelCase{"FiveDropsEverything", 5, {}}),
    [](const ::testing::TestParamInfo<LevelCase> &row) { return std::string(row.param.name); });

TEST(CategoryFormatter, BracketsNamedCategoriesOnly)
{
    // The category "default" and an empty category both leave the message bare; any other name is
    // bracketed in front.
    EXPECT_EQ(Logging::CategoryFormatter::format({{}, QtWarningMsg, "default", "plain"}), "plain");
    EXPECT_EQ(Logging::CategoryFormatter::format({{}, QtWarningMsg, "", "plain"}), "plain");
    EXPECT_EQ(Logging::CategoryFormatter::format({{}, QtWarningMsg, "qt.network", "lost"}),
              "[qt.network] lost");
}

Q_LOGGING_CATEGORY(networkCategory, "qt.network")

TEST(Logger, RoutesQtMessagesThroughItsWritersWhileItLives)
{
    // A capture-less static lambda serves as the earlier handler, so the test can tell afterwards
    // that it was put back.
    static QtMessageHandler s_before = [](QtMsgType, const QMessageLogContext &, const QString &) {};
    const QtMessageHandler previous = qInstallMessageHandler(s_before);

    std::vector<LogRecord> records;
    {
        Logger logger;
        EXPECT_EQ(Logger::instance(), &logger);
        Logger::setLevel(1);
        // The records vector lives outside this block, so the records survive the Logger.
        logger.addWriter(new RecordingWriter(&records));
        // At level 1, debug and info are dropped, so only the warning and the critical message
        // should reach the writer.
        qDebug("dropped");
        qInfo("dropped too");
        qWarning("kept %d", 1);
        qCCritical(networkCategory) << "network down";
    }
    Logger::setLevel(0);

    // Kept records carry the default category and the formatted text from qWarning, and the
    // category name from qCCritical.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, QtWarningMsg);
    EXPECT_EQ(records[0].category, "default");
    EXPECT_EQ(records[0].message, "kept 1");
    EXPECT_TRUE(records[0].time.isValid());
    EXPECT_EQ(records[1].type, QtCriticalMsg);
    EXPECT_EQ(records[1].category, "qt.network");

    // The handler in place before the Logger is back.
    EXPECT_EQ(qInstallMessageHandler(previous), s_before);
    // Once destroyed, the Logger is no longer returned by instance().
    EXPECT_EQ(Logger::instance(), nullptr);
}

TEST(ConsoleWriter, WritesOneFormattedLinePerRecordAndLeavesTheStreamOpen)
{
    // A temporary file closed by this pointer only, after the writer has gone.
    std::unique_ptr<FILE, int (*)(FILE *)> stream(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(stream);
    {
        Logging::ConsoleWriter<Logging::CategoryFormatter> writer(stream.get());
        writer.write({{}, QtWarningMsg, "default", "first"});
        // Non-ASCII text; it is read back as local 8-bit, so it compares equal only where that
        // encoding matches what the writer produced.
        writer.write({{}, QtCriticalMsg, "pravik.ipc", QString::fromUtf8("zweite Zeile \u00e4")});
    }
    // Still usable after the writer is gone: the writer never owned it.
    ASSERT_EQ(std::fseek(stream.get(), 0, SEEK_SET), 0);
    // Zeroed, and at most 255 bytes are read, enough for the two short lines.
    char buffer[256] = {};
    const size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, stream.get());
    EXPECT_EQ(QString::fromLocal8Bit(buffer, int(length)),
              QString::fromUtf8("first\n[pravik.ipc] zweite Zeile \u00e4\n"));
}

} // namespace
} // namespace Pravik
