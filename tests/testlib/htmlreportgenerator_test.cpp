/*
 * Checks the HTML report page by rendering fixture runs with HtmlReportGenerator, then reading the
 * page back with the XML parser and walking its nodes by element, attribute and text. A successful
 * parse is itself part of the check, because the page is expected to be well-formed XML as well as
 * HTML. The fixture test renders the standard fixture once per test into a page one folder below
 * its pictures. The other tests build their own runs to check how positions and file links are
 * shown, whether links still resolve after the results folder moves, how steps are listed, what
 * video start data is emitted, and what links look like on standard output, where the page has no
 * location.
 */
#include "testlib/htmlreportgenerator.h"

#include "reportfixture.h"
#include "xmltree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// SetUp renders the fixture into report/index.html and parses it. A fatal assertion there keeps
// the test body from running, so m_root is valid in every test body.
class HtmlReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A page path inside a report subfolder makes every attachment link go up one folder to
        // reach shots/.
        FunctionCallResult<ReportTarget> target =
            ReportTarget::resolve(m_dir.filePath(QStringLiteral("report/index.html")), QString());
        ASSERT_TRUE(target.succeeded());
        // The space in the picture's file name checks that links are percent-encoded.
        m_run = Testing::reportFixture(m_dir.filePath(QStringLiteral("shots/login 1.png")));
        m_html = HtmlReportGenerator(target.value()).render(m_run);
        QString error;
        // Written as XML, so that an XML reader proves it well-formed.
        m_root = Testing::parseXml(m_html, &error);
        ASSERT_TRUE(m_root) << error.toStdString();
    }

    QTemporaryDir m_dir;
    TestRunRecord m_run;
    QByteArray m_html;
    // Owns the parsed tree; every node pointer that descendants returns points into it.
    std::unique_ptr<Testing::XmlNode> m_root;
};

TEST_F(HtmlReportTest, SelfContainedPageWithEscapedTexts)
{
    EXPECT_TRUE(m_html.startsWith("<!DOCTYPE html>"));
    EXPECT_EQ(m_root->name, QStringLiteral("html"));
    // Nothing is fetched: one inline script, no external style sheet.
    const auto scripts = m_root->descendants(QStringLiteral("script"));
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(scripts[0]->attribute(QStringLiteral("src")).isEmpty());
    EXPECT_TRUE(m_root->descendants(QStringLiteral("link")).empty());
    ASSERT_EQ(m_root->descendants(QStringLiteral("style")).size(), 1u);
    // The markup of a message is shown as text.
    EXPECT_TRUE(m_root->allText().contains(Testing::hostileText()));
    EXPECT_FALSE(m_html.contains("<script>alert"));
    // An HTML parser reads "<div/>" as an unclosed start tag: only void elements may be empty.
    const QRegularExpression selfClosed(QStringLiteral("<(?!meta|img|br|input)([a-z0-9]+)[^>]*/>"));
    EXPECT_FALSE(selfClosed.match(QString::fromUtf8(m_html)).hasMatch())
        << selfClosed.match(QString::fromUtf8(m_html)).captured(0).toStdString();
}

TEST_F(HtmlReportTest, SummaryAndOneSectionPerTestCase)
{
    const auto sections = m_root->descendants(QStringLiteral("section"));
    // There is one section per run, so the flaky test case's two runs give two sections.
    ASSERT_EQ(sections.size(), m_run.testCases.size());
    EXPECT_EQ(sections[1]->attribute(QStringLiteral("class")), QStringLiteral("testcase st-failed"));
    EXPECT_EQ(sections[2]->attribute(QStringLiteral("class")), QStringLiteral("testcase st-error"));
    EXPECT_EQ(sections[5]->attribute(QStringLiteral("class")), QStringLiteral("testcase st-skipped"));
    const QString summary = m_root->descendants(QStringLiteral("table")).front()->allText();
    // The summary counts test cases, not runs: six sections make five test cases, and the flaky
    // one counts once.
    EXPECT_TRUE(summary.contains(QStringLiteral("5: 1 passed, 1 failed, 1 with errors, 1 skipped, 1 flaky"))) << summary.toStdString();

    // Results show their position; nested sections become nested details.
    EXPECT_TRUE(sections[1]->allText().contains(QStringLiteral("test.js:12")));
    EXPECT_TRUE(sections[1]->allText().contains(QStringLiteral("called from shared/lib.js:40")));
    std::vector<const Testing::XmlNode *> details;
    // Only details with class "section" are nested result sections. Each test case section also
    // has its own outer details, which this check leaves out.
    for (const Testing::XmlNode *node : sections[0]->descendants(QStringLiteral("details"))) {
        if (node->attribute(QStringLiteral("class")) == QStringLiteral("section"))
            details.push_back(node);
    }
    ASSERT_EQ(details.size(), 2u);
    // In document order, the outer section comes before the section nested inside it.
    EXPECT_EQ(details[0]->child(QStringLiteral("summary"))->text, QStringLiteral("Open dialog"));
    EXPECT_EQ(details[1]->child(QStringLiteral("summary"))->text, QStringLiteral("Inner"));
}

TEST_F(HtmlReportTest, TestCasesCarryTheirOutcomeForTheFilterAndWhatFailedIsOpen)
{
    // Each run: its own status for the eye, its test case's outcome for the filter, and
    // whether it is open at first.
    struct Expected
    {
        const char *classes;
        const char *filterStatus;
        bool open;
    };
    // Index 3 is the flaky test case's failed first run: it looks failed, filters as flaky, and
    // starts closed. Index 4 is its retry, which is shown as flaky and starts open.
    const Expected expected[] = {
        {"testcase st-passed", "passed", false}, {"testcase st-failed", "failed", true},
        {"testcase st-error", "error", true},    {"testcase st-failed", "flaky", false},
        {"testcase st-flaky", "flaky", true},    {"testcase st-skipped", "skipped", false},
    };
    const auto sections = m_root->descendants(QStringLiteral("section"));
    ASSERT_EQ(sections.size(), std::size(expected));
    for (size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sections[i]->attribute(QStringLiteral("class")), QLatin1String(expected[i].classes));
        EXPECT_EQ(sections[i]->attribute(QStringLiteral("data-status")), QLatin1String(expected[i].filterStatus));
        const Testing::XmlNode *details = sections[i]->child(QStringLiteral("details"));
        ASSERT_TRUE(details);
        // An absent open attribute reads as an empty string, so an empty value means the details
        // start closed.
        EXPECT_EQ(details->attribute(QStringLiteral("open")).isEmpty(), !expected[i].open);
    }
    // Both runs of the flaky test case belong to one entry of the index.
    EXPECT_EQ(sections[3]->attribute(QStringLiteral("data-case")), sections[4]->attribute(QStringLiteral("data-case")));

    // The filter offers every status with its count, and stays hidden until the script shows it.
    const Testing::XmlNode *filter = nullptr;
    for (const Testing::XmlNode *div : m_root->descendants(QStringLiteral("div")))
        filter = div->attribute(QStringLiteral("id")) == QStringLiteral("filter") ? div : filter;
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->attribute(QStringLiteral("hidden")).isEmpty());
    QStringList offered;
    for (const Testing::XmlNode *input : filter->descendants(QStringLiteral("input")))
        offered << input->attribute(QStringLiteral("value"));
    // The trailing comma comes from one more input whose value is empty.
    EXPECT_EQ(offered.join(QLatin1Char(',')), QStringLiteral("passed,failed,error,skipped,flaky,"));
    EXPECT_TRUE(filter->allText().contains(QStringLiteral("flaky (1)")));
}

TEST_F(HtmlReportTest, AttachmentsLinkRelativeToThePage)
{
    const auto links = m_root->descendants(QStringLiteral("a"));
    bool found = false;
    for (const Testing::XmlNode *link : links)
        found = found || link->attribute(QStringLiteral("href")) == QStringLiteral("./../shots/login%201.png");
    EXPECT_TRUE(found);
    const auto images = m_root->descendants(QStringLiteral("img"));
    // Only the picture attachment is shown inline, so there is exactly one img.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->attribute(QStringLiteral("src")), QStringLiteral("./../shots/login%201.png"));
}

// A reader knows the suite and the results folder, not where either happened to lie: script
// positions are shown inside the suite, files inside the results folder relative to it, and
// what lies outside in full. The full paths stay in the tooltips.
TEST(HtmlReportPaths, PositionsAreShownInTheSuiteAndFilesInTheResultsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("suite"));
    const QString results = dir.filePath(QStringLiteral("results"));
    TestRunRecord run;
    run.suiteName = QStringLiteral("suite");
    run.startTime = Testing::at(0);
    run.endTime = Testing::at(8);
    TestCaseRecord testCase = Testing::testCase(QStringLiteral("tst_a"), 0, 8);
    testCase.directory = suite + QStringLiteral("/tst_a");
    // There are three frames: two inside the suite and one outside it, under /opt.
    testCase.entries = {
        Testing::entry(1, ResultType::Fail, QStringLiteral("wrong"), QString(),
                       {LineInfo(suite + QStringLiteral("/tst_a/test.js"), 12),
                        LineInfo(suite + QStringLiteral("/shared/lib.js"), 40), LineInfo(QStringLiteral("/opt/util.js"), 3)}),
        Testing::entry(2, ResultType::Attachment, QStringLiteral("inside"), QString(), {},
                       results + QStringLiteral("/shots/a.png")),
        Testing::entry(3, ResultType::Attachment, QStringLiteral("outside"), QString(), {},
                       dir.filePath(QStringLiteral("elsewhere/b.png"))),
    };
    run.testCases.push_back(testCase);
    FunctionCallResult<ReportTarget> target = ReportTarget::resolve(results + QStringLiteral("/results.html"), QString());
    ASSERT_TRUE(target.succeeded());
    QString error;
    const auto root = Testing::parseXml(HtmlReportGenerator(target.value()).render(run), &error);
    ASSERT_TRUE(root) << error.toStdString();

    std::vector<const Testing::XmlNode *> locations;
    for (const Testing::XmlNode *span : root->descendants(QStringLiteral("span"))) {
        if (span->attribute(QStringLiteral("class")) == QStringLiteral("location"))
            locations.push_back(span);
    }
    ASSERT_EQ(locations.size(), 1u);
    // Only the first frame gets a location span. Its text is relative to the suite rather than to
    // the test case's directory, and its title keeps the full path.
    EXPECT_EQ(locations[0]->text, QStringLiteral("tst_a/test.js:12"));
    EXPECT_EQ(locations[0]->attribute(QStringLiteral("title")), suite + QStringLiteral("/tst_a/test.js"));
    const QString text = root->allText();
    // The remaining frames follow as newline-separated lines: the frame inside the suite is made
    // relative, and the one outside stays absolute.
    EXPECT_TRUE(text.contains(QStringLiteral("called from shared/lib.js:40\ncalled from /opt/util.js:3"))) << text.toStdString();

    QStringList shown;
    QStringList titles;
    // Only attachment links carry a title, so these are exactly the two attachments in entry
    // order.
    for (const Testing::XmlNode *link : root->descendants(QStringLiteral("a"))) {
        if (!link->attribute(QStringLiteral("title")).isEmpty()) {
            shown << link->text;
            titles << link->attribute(QStringLiteral("title"));
        }
    }
    // A file inside the results folder is shown relative to it; a file outside is shown as its
    // full path.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("shots/a.png"), dir.filePath(QStringLiteral("elsewhere/b.png"))}));
    EXPECT_EQ(titles, (QStringList{results + QStringLiteral("/shots/a.png"), dir.filePath(QStringLiteral("elsewhere/b.png"))}));
}

// A results folder can be archived or moved: every picture and video in it that the page
// shows or links to is found from the page's new place.
TEST(HtmlReportPaths, TheLinksIntoAMovedResultsFolderStillResolve)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir results(dir.filePath(QStringLiteral("results")));
    TestRunRecord run = Testing::reportFixtureWithSteps(results.filePath(QStringLiteral("failure 1.png")),
                                                        results.filePath(QStringLiteral("trace/click.png")));
    ResultEntry video;
    video.type = ResultType::Attachment;
    video.message = QStringLiteral("Video");
    video.file = results.filePath(QStringLiteral("video.mp4"));
    video.time = run.testCases[1].endTime;
    video.durationMs = 5000;
    run.testCases[1].entries.push_back(video);
    const QStringList files{QStringLiteral("failure 1.png"), QStringLiteral("trace/click.png"), QStringLiteral("video.mp4")};
    // Empty files are enough, because only their existence at the new place is checked.
    for (const QString &file : files) {
        ASSERT_TRUE(results.mkpath(QFileInfo(results.filePath(file)).path()));
        QFile out(results.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    FunctionCallResult<ReportTarget> target = ReportTarget::resolve(results.filePath(QStringLiteral("results.html")), QString());
    ASSERT_TRUE(target.succeeded());
    const QByteArray html = HtmlReportGenerator(target.value()).render(run);

    // The new place lies deeper and contains a space, so relative links must survive both.
    const QDir moved(dir.filePath(QStringLiteral("archive/2026/run 7")));
    // Creates the target's parent folder so that the rename can move the whole results folder
    // under it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved.path()).path()));
    ASSERT_TRUE(QDir().rename(results.path(), moved.path()));
    QString error;
    const auto root = Testing::parseXml(html, &error);
    ASSERT_TRUE(root) << error.toStdString();
    QStringList reached;
    // Empty references (attribute absent) and fragments within the page are skipped. Every other
    // reference is resolved against the moved page's URL, must exist, and is recorded relative to
    // the moved folder.
    const auto check = [&](const QString &reference) {
        if (reference.isEmpty() || reference.startsWith(QLatin1Char('#')))
            return;
        const QUrl url = QUrl(QUrl::fromLocalFile(moved.filePath(QStringLiteral("results.html")))).resolved(QUrl(reference));
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << reference.toStdString();
        reached << QDir(moved).relativeFilePath(url.toLocalFile());
    };
    // Step rows are included because they carry their picture in data-picture.
    for (const char *element : {"a", "img", "video", "tr"}) {
        for (const Testing::XmlNode *node : root->descendants(QLatin1String(element))) {
            check(node->attribute(QStringLiteral("href")));
            check(node->attribute(QStringLiteral("src")));
            check(node->attribute(QStringLiteral("data-picture")));
        }
    }
    // A file may be both linked and shown, so duplicates are dropped before comparing. Every file
    // must be reached, and nothing else.
    reached.removeDuplicates();
    reached.sort();
    EXPECT_EQ(reached, (QStringList{QStringLiteral("failure 1.png"), QStringLiteral("trace/click.png"), QStringLiteral("video.mp4")}));
}

// Each test case lists its steps in order, the failed one marked, texts escaped, the
// picture linked relative to the page like any attachment.
TEST(HtmlReportStepsTest, TestCaseListsItsStepsWithTheirPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FunctionCallResult<ReportTarget> target = ReportTarget::resolve(dir.filePath(QStringLiteral("results.html")), QString());
    ASSERT_TRUE(target.succeeded());
    // The step picture lies in trace/ next to the page, so its link must be
    // ./trace/tst_checkout_1.png.
    const TestRunRecord run = Testing::reportFixtureWithSteps(dir.filePath(QStringLiteral("a.png")),
                                                              dir.filePath(QStringLiteral("trace/tst_checkout_1.png")));
    const QByteArray html = HtmlReportGenerator(target.value()).render(run);
    QString error;
    const std::unique_ptr<Testing::XmlNode> root = Testing::parseXml(html, &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_FALSE(html.contains("<script>alert"));

    const auto sections = root->descendants(QStringLiteral("section"));
    ASSERT_EQ(sections.size(), run.testCases.size());
    // Step rows are recognised by a class that starts with "step " followed by the step's status
    // class, as in "step s-failed".
    auto stepsOf = [](const Testing::XmlNode *section) {
        std::vector<const Testing::XmlNode *> steps;
        for (const Testing::XmlNode *item : section->descendants(QStringLiteral("tr"))) {
            if (item->attribute(QStringLiteral("class")).startsWith(QLatin1String("step ")))
                steps.push_back(item);
        }
        return steps;
    };
    EXPECT_TRUE(stepsOf(sections[0]).empty());
    const std::vector<const Testing::XmlNode *> steps = stepsOf(sections[1]);
    ASSERT_EQ(steps.size(), 4u);
    // A step row shows its offset, name, arguments, duration, status and script position.
    for (const char *shown : {"+0.000 s", "startApplication", "shop --demo", "180 ms", "passed", "test.js:2"})
        EXPECT_TRUE(steps[0]->allText().contains(QLatin1String(shown))) << shown;
    EXPECT_EQ(steps[2]->descendants(QStringLiteral("a")).front()->attribute(QStringLiteral("href")),
              QStringLiteral("./trace/tst_checkout_1.png"));
    // The third step carries its offset into the video in milliseconds: 350 here.
    EXPECT_EQ(steps[2]->attribute(QStringLiteral("data-video-ms")), QStringLiteral("350"));
    EXPECT_EQ(steps[3]->attribute(QStringLiteral("class")), QStringLiteral("step s-failed"));
    EXPECT_TRUE(steps[3]->allText().contains(QStringLiteral("Object not found: ") + Testing::hostileText()));
}

TEST(HtmlReportVideoTest, AVideoKnowsItsStartSoThatAClickedEntrySeeksToItsTime)
{
    TestRunRecord run = Testing::reportFixture(QStringLiteral("/results/a.png"));
    TestCaseRecord &testCase = run.testCases.front();
    ResultEntry video;
    video.type = ResultType::Attachment;
    video.message = QStringLiteral("Video of 'app' (Video capture terminated by test end)");
    video.file = QStringLiteral("/results/video_app_1.mp4");
    // The entry's time is 1000000 ms since the epoch, and the video lasts 4000 ms.
    video.time = QDateTime::fromMSecsSinceEpoch(1000000, Qt::UTC);
    video.durationMs = 4000;
    testCase.entries.push_back(video);
    // A default ReportTarget has no page location.
    const QByteArray html = HtmlReportGenerator(ReportTarget()).render(run);
    QString error;
    const std::unique_ptr<Testing::XmlNode> root = Testing::parseXml(html, &error);
    ASSERT_TRUE(root) << error.toStdString();

    const auto players = root->descendants(QStringLiteral("video"));
    ASSERT_EQ(players.size(), 1u);
    // The entry's time is taken as the video's end, so its start is 1000000 - 4000 = 996000 ms.
    EXPECT_EQ(players[0]->attribute(QStringLiteral("data-start")), QStringLiteral("996000"));
    // Every entry carries its time for the page's one script, which seeks the player.
    for (const Testing::XmlNode *item : root->descendants(QStringLiteral("li"))) {
        // Every result entry, with a class starting "r-", carries its time in data-t.
        if (item->attribute(QStringLiteral("class")).startsWith(QLatin1String("r-"))) {
            EXPECT_FALSE(item->attribute(QStringLiteral("data-t")).isEmpty());
        }
    }
    const auto scripts = root->descendants(QStringLiteral("script"));
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(scripts[0]->text.contains(QLatin1String("video.currentTime")));
}

TEST(HtmlReportStandardOutputTest, AttachmentsLinkAsFileUrls)
{
    // Without a page location, links cannot be relative, so attachments become absolute file URLs.
    const QByteArray html =
        HtmlReportGenerator(ReportTarget()).render(Testing::reportFixture(QStringLiteral("/results/a b.png")));
    EXPECT_TRUE(html.contains("href=\"file:///results/a%20b.png\""));
}

} // namespace
} // namespace Pravik
