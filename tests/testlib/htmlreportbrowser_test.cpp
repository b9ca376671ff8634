// The HTML report's script, run by real browsers: headless Chromium and Firefox load a report
// with a probe script appended, which uses the page as a person would and writes what it saw
// into the DOM. Chromium dumps the DOM once the page has loaded; Firefox, which cannot, is
// made to send the probe's findings to a local port as the address of a picture.

#include "testlib/htmlreportgenerator.h"

#include "reportfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace Pravik {
namespace {

// Runs synchronously after the page's own script, in the order a person would: hide the
// passed test cases, note what is visible, search, note again, then choose an entry of a
// test case with a video and note where its video is, then its step with a picture (through
// the picture's link, which must show it in place) and note the video and the picture; last,
// count the cells of the steps that the viewer beside them covers.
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
  var viewer = document.querySelector('#tc-2 .viewer').getBoundingClientRect();
  body.setAttribute('data-cells-under-viewer', String(Array.prototype.filter.call(
    document.querySelectorAll('#tc-2 tr.step td'), function (cell) {
      var box = cell.getBoundingClientRect();
      return box.right > viewer.left && box.left < viewer.right && box.bottom > viewer.top && box.top < viewer.bottom;
    }).length));
})();
</script>)";

QString bodyAttribute(const QString &dom, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("<body[^>]*\\s%1=\"([^\"]*)\"").arg(name));
    return pattern.match(dom).captured(1);
}

// Writes the report of the fixture with the probe and then extra appended, into dir; the page's path.
QString writeProbedPage(const QTemporaryDir &dir, const QByteArray &extra = QByteArray())
{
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
    if (target.failed())
        return QString();
    QByteArray html = HtmlReportGenerator(target.value()).render(run);
    const int end = html.lastIndexOf("</body>");
    if (end < 0)
        return QString();
    html.insert(end, QByteArray(s_probe) + extra);
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
        return QString();
    return page;
}

// What the probe saw, by the name of the body's attribute.
void expectWhatAPersonSees(const std::function<QString(const QString &)> &seen)
{
    EXPECT_EQ(seen(QStringLiteral("data-filter-shown")), QStringLiteral("true"));
    // Without the passed tst_login, every other run stays, both runs of the flaky one too.
    EXPECT_EQ(seen(QStringLiteral("data-after-filter")), QStringLiteral("tc-2 tc-3 tc-4 tc-5 tc-6"));
    // The search ignores case and finds a message inside a test case.
    EXPECT_EQ(seen(QStringLiteral("data-after-search")), QStringLiteral("tc-2"));
    EXPECT_EQ(seen(QStringLiteral("data-index-after-search")), QStringLiteral("1"));
    // The failure at 0.5 s into the test case is 1.5 s into its video.
    EXPECT_EQ(seen(QStringLiteral("data-video-time")), QStringLiteral("1.5"));
    EXPECT_EQ(seen(QStringLiteral("data-step-video-time")), QStringLiteral("0.35"));
    EXPECT_EQ(seen(QStringLiteral("data-step-picture")), QStringLiteral("./trace/click.png"));
    EXPECT_TRUE(seen(QStringLiteral("data-hint")).startsWith(QLatin1String("Choose a step")));
    // At the window width of a small laptop, the steps' last columns once lay under the video.
    EXPECT_EQ(seen(QStringLiteral("data-cells-under-viewer")), QStringLiteral("0"));
}

// Wide enough for the viewer to stand beside the steps on the page of old, too narrow for both.
const QString s_windowSize = QStringLiteral("980,900");

// The browser keeps everything it writes in the temporary folder.
QProcessEnvironment browserEnvironment(const QTemporaryDir &dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    return environment;
}

TEST(HtmlReportBrowserTest, FilterSearchAndChosenStepsAndEntriesWorkInChromium)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "needs Debian's chromium (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = writeProbedPage(dir);
    ASSERT_FALSE(page.isEmpty());

    // Chromium fetches nothing.
    QProcess browser;
    browser.setProcessEnvironment(browserEnvironment(dir));
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--disable-background-networking"),
                             QStringLiteral("--window-size=") + s_windowSize,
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

    expectWhatAPersonSees([&dom](const QString &name) { return bodyAttribute(dom, name); });
}

// Sends the body's attributes, a line each, to the port as the query of a picture's address:
// the page's load waits for the picture, so they arrive before the browser ends.
const char s_report[] = R"(<script>
new Image().src = 'http://127.0.0.1:%1/?' + encodeURIComponent(Array.prototype.map.call(document.body.attributes,
  function (attribute) { return attribute.name + '=' + attribute.value; }).join('\n'));
</script>)";

// The first request line that arrives at server while browser runs; empty when none came
// before it ended or the limit passed.
QString firstRequest(QTcpServer &server, QProcess &browser, const QDeadlineTimer &limit)
{
    while (browser.state() != QProcess::NotRunning && !limit.hasExpired()) {
        if (!server.waitForNewConnection(100))
            continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray request;
        while (!request.contains("\r\n") && socket->waitForReadyRead(10000))
            request += socket->readAll();
        socket->write("HTTP/1.0 204 No Content\r\n\r\n");
        socket->waitForBytesWritten(10000);
        socket->disconnectFromHost();
        const QByteArray line = request.left(request.indexOf("\r\n"));
        if (line.startsWith("GET /?"))
            return QString::fromUtf8(line);
    }
    return QString();
}

TEST(HtmlReportBrowserTest, FilterSearchAndChosenStepsAndEntriesWorkInFirefox)
{
    const QString firefox = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    if (firefox.isEmpty())
        GTEST_SKIP() << "needs Debian's firefox-esr (not installed by scripts/install-deps.sh: CI checks the page in Chromium)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost)) << server.errorString().toStdString();
    const QString page = writeProbedPage(dir, QString::fromLatin1(s_report).arg(server.serverPort()).toUtf8());
    ASSERT_FALSE(page.isEmpty());
    // A fresh profile that asks nobody for updates, reports or its first-run pages.
    const QDir profile(dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(profile.mkpath(QStringLiteral(".")));
    QFile preferences(profile.filePath(QStringLiteral("user.js")));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write("user_pref(\"app.update.auto\", false);\n"
                      "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                      "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                      "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                      "user_pref(\"network.captive-portal-service.enabled\", false);\n"
                      "user_pref(\"network.connectivity-service.enabled\", false);\n"
                      "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n");
    preferences.close();

    // The picture is only the way to have the page loaded and closed again.
    QProcess browser;
    browser.setProcessEnvironment(browserEnvironment(dir));
    browser.start(firefox, {QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--profile"),
                            profile.path(), QStringLiteral("--window-size=") + s_windowSize,
                            QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("page.png")),
                            QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(browser.waitForStarted(30000)) << browser.errorString().toStdString();
    const QDeadlineTimer limit(120000);
    const QString request = firstRequest(server, browser, limit);
    // Firefox ends by itself once the page has loaded; the limit only guards against a hang.
    if (!browser.waitForFinished(int(limit.remainingTime()))) {
        browser.kill();
        browser.waitForFinished(10000);
        FAIL() << "firefox did not finish within 120 s";
    }
    ASSERT_FALSE(request.isEmpty()) << "the probe did not report; firefox said: "
                                    << browser.readAllStandardError().toStdString();

    const QString query = request.section(QLatin1Char(' '), 1, 1).mid(2);
    QHash<QString, QString> attributes;
    for (const QString &line : QUrl::fromPercentEncoding(query.toUtf8()).split(QLatin1Char('\n')))
        attributes.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    ASSERT_TRUE(attributes.contains(QStringLiteral("data-after-filter"))) << query.toStdString();
    expectWhatAPersonSees([&attributes](const QString &name) { return attributes.value(name); });
}

} // namespace
} // namespace Pravik
