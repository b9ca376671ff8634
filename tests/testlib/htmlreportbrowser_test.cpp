// The HTML report's script, run by a real browser: headless Chromium loads a report with a
// probe script appended, which uses the page as a person would and writes what it saw into
// the DOM; the DOM that Chromium dumps once the page has loaded is checked here.

#include "testlib/htmlreportgenerator.h"

#include "reportfixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// Runs synchronously after the page's own script, in the order a person would: hide the
// passed test cases, note what is visible, search, note again, then choose an entry of a
// test case with a video and note where its video is, then its step with a picture (through
// the picture's link, which must show it in place) and note the video and the picture.
const char s_probe[] = R"(<script>
(function () {
  function visible() {
    return Array.prototype.filter.call(document.querySelectorAll('section.testcase'),
      function (section) { return !section.hidden; }).map(function (section) { return section.id; }).join(' ');
  }
  var body = document.body;
  body.setAttribute('data-filter-shown', String(!document.getElementById('filter').hidden));
  document.querySelector('#filter input[value=passed]').click();
  body.setAttribute('data-after-filter', visible());
  var search = document.querySelector('#filter input[type=search]');
  search.value = 'TOTAL wrong';
  search.dispatchEvent(new Event('input'));
  body.setAttribute('data-after-search', visible());
  body.setAttribute('data-index-after-search', Array.prototype.filter.call(document.querySelectorAll('ol.index li'),
    function (item) { return !item.hidden; }).length);
  var video = document.querySelector('#tc-2 video');
  document.querySelector('#tc-2 li.r-fail').click();
  body.setAttribute('data-video-time', String(video.currentTime));
  document.querySelectorAll('#tc-2 tr.step')[2].querySelector('a.picture').click();
  body.setAttribute('data-step-video-time', String(video.currentTime));
  var picture = document.querySelector('#tc-2 .viewer img.trace');
  body.setAttribute('data-step-picture', picture.hidden ? 'hidden' : picture.getAttribute('src'));
  body.setAttribute('data-hint', document.querySelector('#tc-2 p.hint').textContent);
})();
</script>)";

QString bodyAttribute(const QString &dom, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("<body[^>]*\\s%1=\"([^\"]*)\"").arg(name));
    return pattern.match(dom).captured(1);
}

TEST(HtmlReportBrowserTest, FilterSearchAndChosenStepsAndEntriesWorkInChromium)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "needs Debian's chromium (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    TestRunRecord run = Testing::reportFixtureWithSteps(dir.filePath(QStringLiteral("shot.png")),
                                                        dir.filePath(QStringLiteral("trace/click.png")));
    // tst_checkout (the second run, failed) was recorded on a video that started 1 s before
    // the test case; its first failure came 0.5 s after the start. Its click step has a
    // picture and lies 0.35 s into the video, as the step itself says.
    TestCaseRecord &checkout = run.testCases[1];
    ResultEntry video;
    video.type = ResultType::Attachment;
    video.message = QStringLiteral("Video of 'app'");
    video.file = dir.filePath(QStringLiteral("video.mp4")); // a stand-in: the position is what counts
    video.time = checkout.endTime;
    video.durationMs = static_cast<int>(checkout.startTime.msecsTo(checkout.endTime)) + 1000;
    checkout.entries.push_back(video);

    const QString page = dir.filePath(QStringLiteral("results.html"));
    FunctionCallResult<ReportTarget> target = ReportTarget::resolve(page, QString());
    ASSERT_TRUE(target.succeeded());
    QByteArray html = HtmlReportGenerator(target.value()).render(run);
    const int end = html.lastIndexOf("</body>");
    ASSERT_GT(end, 0);
    html.insert(end, s_probe);
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    file.close();

    // Chromium keeps everything it writes in the temporary folder and fetches nothing.
    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    browser.setProcessEnvironment(environment);
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--disable-background-networking"),
                             QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                             QStringLiteral("--dump-dom"), QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(browser.waitForStarted(30000)) << browser.errorString().toStdString();
    // Chromium ends by itself once the page has loaded; the limit only guards against a hang.
    if (!browser.waitForFinished(120000)) {
        browser.kill();
        browser.waitForFinished(10000);
        FAIL() << "chromium did not finish within 120 s";
    }
    ASSERT_EQ(browser.exitStatus(), QProcess::NormalExit);
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    ASSERT_TRUE(dom.contains(QLatin1String("data-after-filter")))
        << "the probe did not run; chromium said: " << browser.readAllStandardError().toStdString();

    EXPECT_EQ(bodyAttribute(dom, QStringLiteral("data-filter-shown")), QStringLiteral("true"));
    // Without the passed tst_login, every other run stays, both runs of the flaky one too.
    EXPECT_EQ(bodyAttribute(dom, QStringLiteral("data-after-filter")), QStringLiteral("tc-2 tc-3 tc-4 tc-5 tc-6"));
    // The search ignores case and finds a message inside a test case.
    EXPECT_EQ(bodyAttribute(dom, QStringLiteral("data-after-search")), QStringLiteral("tc-2"));
    EXPECT_EQ(bodyAttribute(dom, QStringLiteral("data-index-after-search")), QStringLiteral("1"));
    // The failure at 0.5 s into the test case is 1.5 s into its video.
    EXPECT_EQ(bodyAttribute(dom, QStringLiteral("data-video-time")), QStringLiteral("1.5"));
    EXPECT_EQ(bodyAttribute(dom, QStringLiteral("data-step-video-time")), QStringLiteral("0.35"));
    EXPECT_EQ(bodyAttribute(dom, QStringLiteral("data-step-picture")), QStringLiteral("./trace/click.png"));
    EXPECT_TRUE(bodyAttribute(dom, QStringLiteral("data-hint")).startsWith(QLatin1String("Choose a step")));
}

} // namespace
} // namespace Pravik
