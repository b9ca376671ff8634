#include "testlib/htmlreportgenerator.h"

#include "testlib/reporttext.h"
#include "testlib/sectiontree.h"
#include "testlib/testcaseoutcome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Pravik {

namespace {

// No '<', '>' or '&' in here: the page is written as XML, which would escape them.
const char s_style[] = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; }
h2 { font-size: 1.2em; margin-bottom: 0.3em; }
table.summary { border-collapse: collapse; margin-bottom: 1em; }
table.summary th, table.summary td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; }
section.testcase { border-left: 6px solid #888; padding: 0.2em 0 0.2em 1em; margin: 1.2em 0; }
section.st-passed { border-color: #2a8a2a; }
section.st-failed { border-color: #c62828; }
section.st-error { border-color: #7b1fa2; }
section.st-skipped { border-color: #b0a000; }
section.st-flaky { border-color: #e08000; }
.status { font-weight: normal; font-size: 0.8em; padding: 0.1em 0.4em; border-radius: 0.3em; background: #eee; }
ol.results { list-style: none; padding-left: 0.5em; margin: 0.2em 0; }
ol.results li { margin: 0.15em 0; }
ol.steps { list-style: none; padding-left: 0.5em; margin: 0.2em 0; font-family: monospace; }
li.s-failed .outcome { color: #c62828; font-weight: bold; }
.type { display: inline-block; min-width: 8em; font-weight: bold; font-family: monospace; }
.time, .location { color: #666; font-family: monospace; font-size: 0.9em; }
pre.detail { margin: 0.1em 0 0.1em 8.5em; white-space: pre-wrap; color: #444; }
li.r-pass .type, li.r-expectedfail .type { color: #2a8a2a; }
li.r-fail .type, li.r-unexpectedpass .type { color: #c62828; }
li.r-error .type, li.r-fatal .type { color: #7b1fa2; }
li.r-warning .type { color: #b06000; }
li.r-skipped .type { color: #b0a000; }
li.r-log .type, li.r-endoftest .type { color: #555; }
details.section { border-left: 2px solid #ddd; padding-left: 0.6em; }
details.section summary { cursor: pointer; font-weight: bold; }
img.shot { display: block; max-width: 640px; border: 1px solid #ccc; margin: 0.3em 0 0.3em 8.5em; }
video { display: block; max-width: 640px; margin: 0.3em 0 0.3em 8.5em; }
section.has-video li.r-fail, section.has-video li.r-error, section.has-video li.r-fatal { cursor: pointer; }
)";

// A click on an entry of a test case with a video shows the video at the entry's time. No
// '<', '>' or '&' here either.
const char s_script[] = R"(
document.addEventListener('click', function (event) {
  var item = event.target.closest('li[data-t]');
  if (!item) return;
  var section = item.closest('section');
  var video = section ? section.querySelector('video[data-start]') : null;
  if (!video) return;
  var at = (Number(item.getAttribute('data-t')) - Number(video.getAttribute('data-start'))) / 1000;
  video.currentTime = Math.max(at, 0);
  video.pause();
  video.scrollIntoView({block: 'center', behavior: 'smooth'});
});
)";

bool isVideo(const QString &file)
{
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("webm")};
    return !file.isEmpty() && videos.contains(QFileInfo(file).suffix().toLower());
}

class Page
{
public:
    Page(QByteArray *out, const ReportTarget &target)
        : m_writer(out)
    {
        if (target.kind() == ReportTarget::Kind::File)
            m_baseDirectory = QFileInfo(target.path()).absolutePath();
        m_writer.setAutoFormatting(true);
        m_writer.setAutoFormattingIndent(1);
    }

    void render(const TestRunRecord &run);

private:
    void open(const QString &name, const QString &cssClass = QString())
    {
        m_writer.writeStartElement(name);
        if (!cssClass.isEmpty())
            m_writer.writeAttribute(QStringLiteral("class"), cssClass);
    }
    // Never "<div/>": an HTML parser would take that for an unclosed start tag.
    void close()
    {
        m_writer.writeCharacters(QString());
        m_writer.writeEndElement();
    }
    void text(const QString &name, const QString &content, const QString &cssClass = QString())
    {
        open(name, cssClass);
        m_writer.writeCharacters(ReportText::xmlSafe(content));
        m_writer.writeEndElement();
    }
    void attribute(const QString &name, const QString &value)
    {
        m_writer.writeAttribute(name, ReportText::xmlSafe(value));
    }
    void summaryRow(const QString &label, const QString &value)
    {
        open(QStringLiteral("tr"));
        text(QStringLiteral("th"), label);
        text(QStringLiteral("td"), value);
        close();
    }

    QString link(const QString &file) const;
    void summary(const TestRunRecord &run, const std::vector<TestCaseOutcome> &outcomes);
    // outcome: the test case's, given on its last run only.
    void testCase(const TestCaseRecord &testCase, int index, const TestCaseOutcome *outcome);
    void steps(const std::vector<TestStep> &steps);
    void items(const SectionNode &node);
    void entry(const ResultEntry &entry);
    void fileReference(const ResultEntry &entry);

    QXmlStreamWriter m_writer;
    QString m_baseDirectory;
};

QString counted(int count, const char *what)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what));
}

QString Page::link(const QString &file) const
{
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (m_baseDirectory.isEmpty())
        return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded);
    QUrl url;
    // "./" keeps a first path segment with a colon from reading as a URL scheme.
    url.setPath(QStringLiteral("./") + QDir(m_baseDirectory).relativeFilePath(absolute));
    return url.toString(QUrl::FullyEncoded);
}

void Page::render(const TestRunRecord &run)
{
    const QString title = QStringLiteral("Test report: ") + run.suiteName;
    m_writer.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    open(QStringLiteral("html"));
    m_writer.writeAttribute(QStringLiteral("lang"), QStringLiteral("en"));
    open(QStringLiteral("head"));
    m_writer.writeEmptyElement(QStringLiteral("meta"));
    m_writer.writeAttribute(QStringLiteral("charset"), QStringLiteral("utf-8"));
    m_writer.writeEmptyElement(QStringLiteral("meta"));
    m_writer.writeAttribute(QStringLiteral("name"), QStringLiteral("viewport"));
    m_writer.writeAttribute(QStringLiteral("content"), QStringLiteral("width=device-width, initial-scale=1"));
    text(QStringLiteral("title"), title);
    text(QStringLiteral("style"), QString::fromLatin1(s_style));
    // The page runs nothing unless it has a video to steer, and then only this fixed text.
    const bool hasVideo = std::any_of(run.testCases.begin(), run.testCases.end(), [](const TestCaseRecord &testCase) {
        return std::any_of(testCase.entries.begin(), testCase.entries.end(),
                           [](const ResultEntry &entry) { return isVideo(entry.file); });
    });
    if (hasVideo)
        text(QStringLiteral("script"), QString::fromLatin1(s_script));
    close();
    open(QStringLiteral("body"));
    text(QStringLiteral("h1"), title);
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    summary(run, outcomes);
    const auto outcomeOfLast = outcomesByLastRun(outcomes);
    int index = 0;
    for (const TestCaseRecord &record : run.testCases)
        testCase(record, ++index, outcomeOfLast.value(&record));
    close();
    close();
    m_writer.writeEndDocument();
}

void Page::summary(const TestRunRecord &run, const std::vector<TestCaseOutcome> &outcomes)
{
    const OutcomeCounts o = countOutcomes(outcomes);
    const ResultCounts c = run.counts();
    open(QStringLiteral("table"), QStringLiteral("summary"));
    summaryRow(QStringLiteral("Suite"), run.suiteName);
    summaryRow(QStringLiteral("Started"), formatReportTime(run.startTime));
    summaryRow(QStringLiteral("Ended"), formatReportTime(run.endTime));
    summaryRow(QStringLiteral("Duration"), QStringLiteral("%1 s").arg(run.durationSeconds(), 0, 'f', 3));
    summaryRow(QStringLiteral("Test cases"),
               QStringLiteral("%1: %2 passed, %3 failed, %4 with errors, %5 skipped, %6 flaky")
                   .arg(o.testCases)
                   .arg(o.passed)
                   .arg(o.failed)
                   .arg(o.errors)
                   .arg(o.skipped)
                   .arg(o.flaky));
    const int retries = static_cast<int>(run.testCases.size()) - o.testCases;
    if (retries > 0)
        summaryRow(QStringLiteral("Runs"), QStringLiteral("%1, of which %2 retries").arg(run.testCases.size()).arg(retries));
    summaryRow(QStringLiteral("Results"),
               QStringList{counted(c.passes, "passes"), counted(c.fails, "fails"),
                           counted(c.expectedFails, "expected failures"),
                           counted(c.unexpectedPasses, "unexpected passes"),
                           counted(c.errors, "errors"), counted(c.fatals, "fatal errors"),
                           counted(c.warnings, "warnings"), counted(c.skipped, "skipped")}
                   .join(QLatin1String(", ")));
    close();

    if (run.testCases.empty()) {
        text(QStringLiteral("p"), QStringLiteral("No test case ran."));
        return;
    }
    // One entry per test case, linking to its last run; the sections below show every run.
    QHash<const TestCaseRecord *, int> indexOf;
    for (size_t i = 0; i < run.testCases.size(); ++i)
        indexOf.insert(&run.testCases[i], static_cast<int>(i) + 1);
    open(QStringLiteral("ol"), QStringLiteral("index"));
    for (const TestCaseOutcome &outcome : outcomes) {
        const TestCaseRecord &last = outcome.last();
        open(QStringLiteral("li"));
        open(QStringLiteral("a"), QStringLiteral("st-") + outcome.identifier());
        m_writer.writeAttribute(QStringLiteral("href"), QStringLiteral("#tc-%1").arg(indexOf.value(&last)));
        m_writer.writeCharacters(ReportText::xmlSafe(last.name));
        m_writer.writeEndElement();
        QString status = QLatin1Char(' ') + outcome.identifier();
        if (outcome.attempts.size() > 1 || last.retryAttempt > 0)
            status += QStringLiteral(" (") + outcome.attemptsText() + QLatin1Char(')');
        m_writer.writeCharacters(status);
        m_writer.writeEndElement();
    }
    close();
}

void Page::testCase(const TestCaseRecord &testCase, int index, const TestCaseOutcome *outcome)
{
    const QString status = outcome ? outcome->identifier() : statusIdentifier(testCase.status());
    const bool hasVideo = std::any_of(testCase.entries.begin(), testCase.entries.end(),
                                      [](const ResultEntry &entry) { return isVideo(entry.file); });
    open(QStringLiteral("section"),
         QStringLiteral("testcase st-") + status + (hasVideo ? QStringLiteral(" has-video") : QString()));
    m_writer.writeAttribute(QStringLiteral("id"), QStringLiteral("tc-%1").arg(index));
    open(QStringLiteral("h2"));
    m_writer.writeCharacters(ReportText::xmlSafe(testCase.name) + QLatin1Char(' '));
    text(QStringLiteral("span"), status, QStringLiteral("status"));
    m_writer.writeEndElement();
    if (!testCase.summary.isEmpty())
        text(QStringLiteral("p"), testCase.summary, QStringLiteral("summary"));
    if (!testCase.description.isEmpty())
        text(QStringLiteral("p"), testCase.description, QStringLiteral("description"));
    QString meta = QStringLiteral("Started %1, %2 s")
                       .arg(formatReportTime(testCase.startTime))
                       .arg(testCase.durationSeconds(), 0, 'f', 3);
    if (testCase.retryAttempt > 0)
        meta += QStringLiteral(", retry %1").arg(testCase.retryAttempt);
    if (!outcome)
        meta += QStringLiteral(", run again later");
    else if (outcome->attempts.size() > 1)
        meta += QStringLiteral(" (") + outcome->attemptsText() + QLatin1Char(')');
    if (!testCase.directory.isEmpty())
        meta += QStringLiteral(", in ") + testCase.directory;
    text(QStringLiteral("p"), meta, QStringLiteral("meta"));
    steps(testCase.steps);
    items(*SectionNode::build(testCase));
    close();
}

// What the script did to the applications: one line per step, with its picture linked.
void Page::steps(const std::vector<TestStep> &steps)
{
    if (steps.empty())
        return;
    text(QStringLiteral("h3"), QStringLiteral("Steps"));
    open(QStringLiteral("ol"), QStringLiteral("steps"));
    for (const TestStep &step : steps) {
        open(QStringLiteral("li"), QStringLiteral("step s-") + stepOutcomeIdentifier(step.outcome));
        m_writer.writeAttribute(QStringLiteral("data-t"), QString::number(step.time.toMSecsSinceEpoch()));
        if (step.videoOffsetMs >= 0)
            m_writer.writeAttribute(QStringLiteral("data-video-ms"), QString::number(step.videoOffsetMs));
        text(QStringLiteral("span"), QStringLiteral("+%1 s").arg(step.offsetMs / 1000.0, 0, 'f', 3), QStringLiteral("time"));
        m_writer.writeCharacters(QStringLiteral(" "));
        text(QStringLiteral("span"), step.action, QStringLiteral("action"));
        if (!step.target.isEmpty()) {
            m_writer.writeCharacters(QStringLiteral(" "));
            text(QStringLiteral("span"), step.target, QStringLiteral("target"));
        }
        m_writer.writeCharacters(QStringLiteral(" "));
        text(QStringLiteral("span"), QStringLiteral("%1 ms").arg(step.durationMs), QStringLiteral("duration"));
        m_writer.writeCharacters(QStringLiteral(" "));
        text(QStringLiteral("span"), stepOutcomeIdentifier(step.outcome), QStringLiteral("outcome"));
        if (!step.location.isEmpty()) {
            m_writer.writeCharacters(QStringLiteral(" "));
            text(QStringLiteral("span"), QStringLiteral("%1:%2").arg(step.location.fileName()).arg(step.location.lineNumber()),
                 QStringLiteral("location"));
        }
        if (!step.error.isEmpty())
            text(QStringLiteral("pre"), step.error, QStringLiteral("detail"));
        if (!step.picture.isEmpty()) {
            m_writer.writeCharacters(QStringLiteral(" "));
            open(QStringLiteral("a"), QStringLiteral("picture"));
            m_writer.writeAttribute(QStringLiteral("href"), link(step.picture));
            m_writer.writeCharacters(QStringLiteral("picture"));
            m_writer.writeEndElement();
        }
        close();
    }
    close();
}

void Page::items(const SectionNode &node)
{
    open(QStringLiteral("ol"), QStringLiteral("results"));
    for (const SectionNode::Item &item : node.items) {
        if (item.entry) {
            entry(*item.entry);
            continue;
        }
        const SectionNode &section = *item.section;
        open(QStringLiteral("li"));
        open(QStringLiteral("details"), QStringLiteral("section"));
        m_writer.writeAttribute(QStringLiteral("open"), QStringLiteral("open"));
        text(QStringLiteral("summary"), section.name().isEmpty() ? QStringLiteral("(section)") : section.name());
        if (!section.start->detail.isEmpty())
            text(QStringLiteral("pre"), section.start->detail, QStringLiteral("detail"));
        items(section);
        close();
        close();
    }
    close();
}

void Page::entry(const ResultEntry &entry)
{
    const QString identifier = ResultTypes::identifier(entry.type);
    open(QStringLiteral("li"), QStringLiteral("r-") + identifier);
    m_writer.writeAttribute(QStringLiteral("data-t"), QString::number(entry.time.toMSecsSinceEpoch()));
    text(QStringLiteral("span"), ResultTypes::label(entry.type), QStringLiteral("type"));
    m_writer.writeCharacters(QStringLiteral(" "));
    text(QStringLiteral("span"), entry.time.toUTC().toString(QStringLiteral("HH:mm:ss.zzz")), QStringLiteral("time"));
    m_writer.writeCharacters(QStringLiteral(" "));
    text(QStringLiteral("span"), entry.message, QStringLiteral("message"));
    const LineInfo location = entry.location();
    if (!location.isEmpty()) {
        m_writer.writeCharacters(QStringLiteral(" "));
        text(QStringLiteral("span"), QStringLiteral("%1:%2").arg(location.fileName()).arg(location.lineNumber()),
             QStringLiteral("location"));
    }
    QString detail = entry.detail;
    for (size_t i = 1; i < entry.callStack.size(); ++i) {
        detail += QStringLiteral("%1called from %2:%3")
                      .arg(detail.isEmpty() ? QString() : QStringLiteral("\n"), entry.callStack[i].fileName())
                      .arg(entry.callStack[i].lineNumber());
    }
    if (!detail.isEmpty())
        text(QStringLiteral("pre"), detail, QStringLiteral("detail"));
    if (!entry.file.isEmpty())
        fileReference(entry);
    close();
}

void Page::fileReference(const ResultEntry &entry)
{
    const QString href = link(entry.file);
    const QString suffix = QFileInfo(entry.file).suffix().toLower();
    static const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("gif"), QStringLiteral("svg"), QStringLiteral("webp"),
                                    QStringLiteral("bmp")};
    open(QStringLiteral("div"));
    open(QStringLiteral("a"));
    m_writer.writeAttribute(QStringLiteral("href"), href);
    m_writer.writeCharacters(ReportText::xmlSafe(entry.file));
    m_writer.writeEndElement();
    close();
    if (images.contains(suffix)) {
        m_writer.writeEmptyElement(QStringLiteral("img"));
        m_writer.writeAttribute(QStringLiteral("class"), QStringLiteral("shot"));
        m_writer.writeAttribute(QStringLiteral("src"), href);
        attribute(QStringLiteral("alt"), entry.message);
        m_writer.writeAttribute(QStringLiteral("loading"), QStringLiteral("lazy"));
    } else if (isVideo(entry.file)) {
        open(QStringLiteral("video"));
        m_writer.writeAttribute(QStringLiteral("controls"), QStringLiteral("controls"));
        m_writer.writeAttribute(QStringLiteral("preload"), QStringLiteral("metadata"));
        m_writer.writeAttribute(QStringLiteral("src"), href);
        // The recording ended at the entry's time; its time 0 lies its length before.
        if (entry.durationMs >= 0)
            m_writer.writeAttribute(QStringLiteral("data-start"),
                                    QString::number(entry.time.toMSecsSinceEpoch() - entry.durationMs));
        close();
    }
}

} // namespace

HtmlReportGenerator::HtmlReportGenerator(const ReportTarget &target)
    : DocumentReportGenerator(QStringLiteral("html"), target)
{
}

QByteArray HtmlReportGenerator::render(const TestRunRecord &run) const
{
    QByteArray document;
    Page page(&document, target());
    page.render(run);
    // Auto-formatting puts a line break before the document type; browsers want it first.
    while (document.startsWith('\n'))
        document.remove(0, 1);
    return document;
}

} // namespace Pravik
