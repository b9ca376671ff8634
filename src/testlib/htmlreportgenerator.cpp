/*
 * Renders a test run as one HTML page written with QXmlStreamWriter, so the markup is XML that
 * browsers also read as HTML. Page::render writes the head with the embedded style, a summary
 * table, a status and text filter, an index with one line per test case, and one section per run.
 * Each section holds its steps table and its nested result entries, and, when it has videos or
 * step pictures, a viewer beside them. The index lines and the run sections go through
 * ReportXml::writeParts with keys from SettledTestCases, and each part is written by a fresh Page
 * on the writer it is handed. Links to attached files are relative to the report file's folder
 * when the target is a file, and absolute file URLs otherwise; the embedded script, added only
 * when some test case ran, connects the filter and the rows' data attributes to the viewer.
 */
#include "testlib/htmlreportgenerator.h"

#include "testlib/reporttext.h"
#include "testlib/reportxml.h"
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
body { font-family: sans-serif; margin: 1.5em auto; padding: 0 1.5em; max-width: 84em; color: #222; line-height: 1.35; }
[hidden] { display: none !important; }
h1 { font-size: 1.5em; }
h2 { font-size: 1.15em; margin: 0; display: inline; }
table.summary { border-collapse: collapse; margin-bottom: 1em; }
table.summary th, table.summary td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; }
.filter { position: sticky; top: 0; z-index: 5; background: #f6f6f6; border: 1px solid #ddd; border-radius: 0.3em; padding: 0.4em 0.6em; margin: 0.6em 0; display: flex; flex-wrap: wrap; gap: 0.3em 1em; align-items: center; }
.filter label { white-space: nowrap; cursor: pointer; }
.filter input[type=search] { flex: 1 1 14em; max-width: 28em; padding: 0.2em 0.4em; }
.filter .shown { color: #666; font-size: 0.9em; }
ol.index { columns: 2 22em; padding-left: 2em; }
ol.index a { text-decoration: none; font-weight: bold; overflow-wrap: anywhere; }
a.st-passed { color: #2a8a2a; }
a.st-failed { color: #c62828; }
a.st-error { color: #7b1fa2; }
a.st-skipped { color: #8a7d00; }
a.st-flaky { color: #c06000; }
section.testcase { border-left: 6px solid #888; padding: 0.3em 0 0.3em 0.8em; margin: 0.8em 0; }
section.st-passed { border-color: #2a8a2a; }
section.st-failed { border-color: #c62828; }
section.st-error { border-color: #7b1fa2; }
section.st-skipped { border-color: #b0a000; }
section.st-flaky { border-color: #e08000; }
details.tc summary { cursor: pointer; }
details.tc summary h2 { overflow-wrap: anywhere; }
.status { font-weight: normal; font-size: 0.8em; padding: 0.1em 0.4em; border-radius: 0.3em; background: #eee; }
p.meta, p.hint { color: #555; font-size: 0.9em; margin: 0.3em 0; overflow-wrap: anywhere; }
.trace { display: grid; grid-template-columns: minmax(0, 2fr) minmax(0, 1fr); gap: 1em; align-items: start; margin: 0.4em 0; }
.trace .log { overflow-x: auto; }
.viewer { position: sticky; top: 3.5em; }
.viewer video, .viewer img { display: block; width: 100%; border: 1px solid #ccc; margin-bottom: 0.4em; background: #000; }
.viewer img { background: #fff; }
@media (max-width: 64em) { .trace { grid-template-columns: minmax(0, 1fr); } .viewer { position: static; } }
table.steps { border-collapse: collapse; width: 100%; font-size: 0.92em; }
table.steps th { text-align: left; color: #555; font-weight: normal; border-bottom: 1px solid #ccc; padding: 0.15em 0.4em; }
table.steps td { padding: 0.15em 0.4em; border-bottom: 1px solid #eee; vertical-align: top; overflow-wrap: anywhere; }
table.steps td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; color: #555; }
table.steps tr[data-t] { cursor: pointer; }
table.steps tr[data-t]:hover { background: #f0f4ff; }
table.steps td.outcome { color: #2a8a2a; }
table.steps td.action, table.steps td.outcome, table.steps td.location { white-space: nowrap; }
table.steps td.target { min-width: 12em; }
table.steps tr.s-failed td, table.steps tr.s-failed td.outcome { color: #c62828; }
table.steps tr.s-failed td.outcome { font-weight: bold; }
table.steps div.error { white-space: pre-wrap; }
table.steps td.location { color: #666; font-family: monospace; font-size: 0.9em; }
.chosen, table.steps tr.chosen { background: #dde7ff; }
ol.results { list-style: none; padding-left: 0.5em; margin: 0.2em 0; }
ol.results li { margin: 0.15em 0; }
.type { display: inline-block; min-width: 8em; font-weight: bold; font-family: monospace; }
.time, .location { color: #666; font-family: monospace; font-size: 0.9em; }
.message { overflow-wrap: anywhere; }
pre.detail { margin: 0.1em 0 0.1em 8.5em; white-space: pre-wrap; overflow-wrap: anywhere; color: #444; }
li.r-pass .type, li.r-expectedfail .type { color: #2a8a2a; }
li.r-fail .type, li.r-unexpectedpass .type { color: #c62828; }
li.r-error .type, li.r-fatal .type { color: #7b1fa2; }
li.r-warning .type { color: #b06000; }
li.r-skipped .type { color: #b0a000; }
li.r-log .type, li.r-endoftest .type { color: #555; }
details.section { border-left: 2px solid #ddd; padding-left: 0.6em; }
details.section summary { cursor: pointer; font-weight: bold; }
li div a { overflow-wrap: anywhere; }
img.shot { display: block; max-width: min(640px, 100% - 8.5em); max-height: 28em; border: 1px solid #ccc; margin: 0.3em 0 0.3em 8.5em; }
video.inline { display: block; max-width: min(640px, 100%); margin: 0.3em 0 0.3em 8.5em; }
section.has-video li[data-t] { cursor: pointer; }
)";

// Filters the test cases by status and text, and makes a chosen step or entry show its
// picture and move the test case's videos to its moment. Without scripts the filter stays
// hidden and the page reads the same. No '<', '>' or '&' here either.
const char s_script[] = R"(
(function () {
  var filter = document.getElementById('filter');
  if (!filter) return;
  var search = filter.querySelector('input[type=search]');
  var boxes = filter.querySelectorAll('input[type=checkbox]');
  function apply() {
    var wanted = {};
    boxes.forEach(function (box) { wanted[box.value] = box.checked; });
    var needle = search.value.trim().toLowerCase();
    var visibleCases = {};
    var shown = 0;
    document.querySelectorAll('section.testcase').forEach(function (section) {
      var visible = wanted[section.dataset.status] === true;
      if (visible) if (needle) visible = section.textContent.toLowerCase().indexOf(needle) !== -1;
      section.hidden = !visible;
      if (visible) { visibleCases[section.dataset.case] = true; shown += 1; }
    });
    document.querySelectorAll('ol.index li').forEach(function (item) {
      item.hidden = visibleCases[item.dataset.case] !== true;
    });
    filter.querySelector('.shown').textContent = shown + ' shown';
  }
  filter.addEventListener('change', apply);
  search.addEventListener('input', apply);
  filter.hidden = false;
  apply();

  document.addEventListener('click', function (event) {
    var item = event.target.closest('[data-t]');
    if (!item) return;
    var section = item.closest('section');
    if (!section) return;
    var picture = section.querySelector('.viewer img.trace');
    // A step's picture shows in place rather than on a page of its own.
    if (picture) if (event.target.closest('a.picture')) event.preventDefault();
    section.querySelectorAll('.chosen').forEach(function (other) { other.classList.remove('chosen'); });
    item.classList.add('chosen');
    if (picture) {
      var file = item.getAttribute('data-picture');
      picture.hidden = !file;
      if (file) picture.src = file;
    }
    section.querySelectorAll('video[data-start]').forEach(function (video) {
      var at = item.hasAttribute('data-video-ms') ? Number(item.getAttribute('data-video-ms')) / 1000
                                                  : (Number(item.dataset.t) - Number(video.dataset.start)) / 1000;
      video.currentTime = Math.max(at, 0);
      video.pause();
    });
  });
})();
)";

// Decides by the file name's suffix alone, ignoring case: "run.MP4" and "run.webm" count as
// videos, while "run.mkv" and an empty name do not.
bool isVideo(const QString &file)
{
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("webm")};
    return !file.isEmpty() && videos.contains(QFileInfo(file).suffix().toLower());
}

// Writes the page, or one part of it, into a writer it only references. Each part that writeParts
// asks for is written by a new Page built on the writer passed to the callback, with the same base
// directory, so m_suiteDirectory belongs to one Page only; testCase() sets it before any entry of
// that run is written.
class Page
{
public:
    // baseDirectory: the page's folder, which links are relative to; empty for absolute links.
    Page(QXmlStreamWriter &writer, const QString &baseDirectory)
        : m_writer(writer)
        , m_baseDirectory(baseDirectory)
    {
        m_writer.setAutoFormatting(true);
        m_writer.setAutoFormattingIndent(1);
    }

    // settled: see DocumentReportGenerator::renderDocument().
    void render(const TestRunRecord &run, SettledTestCases *settled);

private:
    // Starts an element and gives it a class only when cssClass is not empty, so attributes
    // written right after still land on this element.
    void open(const QString &name, const QString &cssClass = QString())
    {
        m_writer.writeStartElement(name);
        if (!cssClass.isEmpty())
            m_writer.writeAttribute(QStringLiteral("class"), cssClass);
    }
    // Never "<div/>": an HTML parser would take that for an unclosed start tag.
    void close()
    {
        // Writing empty characters finishes the start tag, so writeEndElement writes a full end
        // tag instead of turning the start tag into an empty element.
        m_writer.writeCharacters(QString());
        m_writer.writeEndElement();
    }
    // Writes one element that holds content as escaped text and ends it here, so nothing more can
    // go inside it. writeCharacters finishes the start tag even for empty content, which is why
    // the filter's empty "shown" span still gets separate start and end tags.
    void text(const QString &name, const QString &content, const QString &cssClass = QString())
    {
        open(name, cssClass);
        m_writer.writeCharacters(ReportText::xmlSafe(content));
        m_writer.writeEndElement();
    }
    // Attribute values that come from the run go through xmlSafe; fixed values are written with
    // writeAttribute directly.
    void attribute(const QString &name, const QString &value)
    {
        m_writer.writeAttribute(name, ReportText::xmlSafe(value));
    }
    // One row of the summary table, with the label in a header cell and the value in a data cell,
    // both written as text.
    void summaryRow(const QString &label, const QString &value)
    {
        open(QStringLiteral("tr"));
        text(QStringLiteral("th"), label);
        text(QStringLiteral("td"), value);
        close();
    }

    QString link(const QString &file) const;
    // A path as the reader knows it: relative to base when it lies in it, else as it is.
    static QString shownPath(const QString &path, const QString &base);
    // A position as "path:line", with the path made relative to the folder set for the run being
    // written, e.g. "shared/a.js:12".
    QString shownPosition(const LineInfo &position) const;
    // Writes the summary table and, only when test cases ran, the filter and the index.
    void summary(const TestRunRecord &run, const std::vector<TestCaseOutcome> &outcomes, SettledTestCases *settled);
    // The index's line of the caseNumber-th test case; target: the place of its last run.
    void indexLine(const TestCaseOutcome &outcome, int caseNumber, int target);
    void filter(const OutcomeCounts &counts);
    // outcome: of the test case that this is a run of; caseNumber: its place in the index.
    void testCase(const TestCaseRecord &testCase, int index, int caseNumber, const TestCaseOutcome *outcome);
    // The test case's videos and the picture of the chosen step, beside its steps and entries.
    void viewer(const std::vector<const ResultEntry *> &videos, bool pictures);
    // What the script did to the applications, a row per step.
    void steps(const std::vector<TestStep> &steps);
    // Writes a node's entries and subsections as one ordered list, descending into each
    // subsection.
    void items(const SectionNode &node);
    void entry(const ResultEntry &entry);
    void fileReference(const ResultEntry &entry);

    // The Page does not own the writer, so the writer must outlive it.
    QXmlStreamWriter &m_writer;
    QString m_baseDirectory;
    // The suite of the test case being written: script positions are shown inside it.
    QString m_suiteDirectory;
};

// A count and its noun: counted(3, "passes") gives "3 passes". The noun is used as given for any
// count.
QString counted(int count, const char *what)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what));
}

// An href for an attached file. The name is made absolute first, so a relative name is taken
// against the process's current directory. With no base directory the result is a percent-encoded
// file URL. With base "/out", the file "/out/shots/a.png" gives "./shots/a.png" and "/data/v.mp4"
// gives "./../data/v.mp4".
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

// Returns path unchanged when base is empty or path is relative. With base "/work/suite",
// "/work/suite/shared/a.js" becomes "shared/a.js", while "/work/other/a.js", whose relative form
// starts with "../", stays as it is.
QString Page::shownPath(const QString &path, const QString &base)
{
    if (base.isEmpty() || !QFileInfo(path).isAbsolute())
        return path;
    const QString relative = QDir(base).relativeFilePath(path);
    return relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ? path : relative;
}

QString Page::shownPosition(const LineInfo &position) const
{
    return QStringLiteral("%1:%2").arg(shownPath(position.fileName(), m_suiteDirectory)).arg(position.lineNumber());
}

// Writes the whole document in reading order: document type, head with title and style, heading,
// summary, one section per run, then the script. settled is handed to writeParts for both the
// index and the sections.
void Page::render(const TestRunRecord &run, SettledTestCases *settled)
{
    const QString title = QStringLiteral("Test report: ") + run.suiteName;
    // writeDTD writes the text as it is, giving the HTML5 document type.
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
    close();
    open(QStringLiteral("body"));
    text(QStringLiteral("h1"), title);
    // One outcome per test case, with its runs in attempts. The summary counts and the index
    // follow these, while the sections below follow run.testCases, one per run.
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    summary(run, outcomes, settled);
    // Every run of a test case is filtered by the outcome of the test case: the failed first
    // run of a flaky one shows with it.
    QHash<const TestCaseRecord *, std::pair<int, const TestCaseOutcome *>> caseOf;
    // Maps each run to its test case's 1-based place in outcomes and to that outcome. With runs A
    // (failed), B and A (retried, passed), and outcomes holding A then B, both runs of A map to
    // (1, A) and B maps to (2, B).
    for (size_t i = 0; i < outcomes.size(); ++i) {
        for (const TestCaseRecord *attempt : outcomes[i].attempts)
            caseOf.insert(attempt, {static_cast<int>(i) + 1, &outcomes[i]});
    }
    // Writes one section per run, in the order of run.testCases; the first callback names a part
    // and the second writes it.
    ReportXml::writeParts(
        m_writer, 2, run.testCases.size(), settled,
        [&](size_t i) {
            // A run missing from caseOf gets case number 0 and no outcome, so its section is
            // labelled and filtered by the run's own status.
            const auto found = caseOf.value(&run.testCases[i], {0, nullptr});
            const QByteArray key = SettledTestCases::key("section", run, run.testCases[i], found.second);
            // The section's key gets the case number appended because that number is written into
            // the section as data-case. An empty key from SettledTestCases::key stays empty
            // instead of becoming only the number.
            return key.isEmpty() ? key : key + QByteArray::number(found.first);
        },
        [&](QXmlStreamWriter &writer, size_t i) {
            const auto found = caseOf.value(&run.testCases[i], {0, nullptr});
            // The section id uses i + 1, the run's place in run.testCases, which is what index
            // links point to. The section's data-case uses the test case's place in outcomes.
            Page(writer, m_baseDirectory).testCase(run.testCases[i], int(i) + 1, found.first, found.second);
        });
    // At the end of the body, so that it finds the whole page when it runs.
    if (!run.testCases.empty())
        text(QStringLiteral("script"), QString::fromLatin1(s_script));
    // Ends the body and then the html element.
    close();
    close();
    // Closes anything still open and ends the document.
    m_writer.writeEndDocument();
}

void Page::summary(const TestRunRecord &run, const std::vector<TestCaseOutcome> &outcomes, SettledTestCases *settled)
{
    // o counts test cases by their outcome over all attempts; c counts the results that the runs'
    // entries recorded.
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
    // Runs beyond one per test case are retries: 5 runs of 4 test cases show "5, of which 1
    // retries". The row is left out when there are none.
    const int retries = static_cast<int>(run.testCases.size()) - o.testCases;
    if (retries > 0)
        summaryRow(QStringLiteral("Runs"), QStringLiteral("%1, of which %2 retries").arg(run.testCases.size()).arg(retries));
    // Every result kind is listed, zeros included, e.g. "12 passes, 0 fails, 0 expected failures,
    // ...".
    summaryRow(QStringLiteral("Results"),
               QStringList{counted(c.passes, "passes"), counted(c.fails, "fails"),
                           counted(c.expectedFails, "expected failures"),
                           counted(c.unexpectedPasses, "unexpected passes"),
                           counted(c.errors, "errors"), counted(c.fatals, "fatal errors"),
                           counted(c.warnings, "warnings"), counted(c.skipped, "skipped")}
                   .join(QLatin1String(", ")));
    close();

    // With no runs the page gets a sentence in place of the filter and the index, and render()
    // adds no script either.
    if (run.testCases.empty()) {
        text(QStringLiteral("p"), QStringLiteral("No test case ran."));
        return;
    }
    filter(o);
    // One entry per test case, linking to its last run; the sections below show every run.
    QHash<const TestCaseRecord *, int> indexOf;
    // Maps each run to its 1-based place in run.testCases, the N of its section id "tc-N".
    for (size_t i = 0; i < run.testCases.size(); ++i)
        indexOf.insert(&run.testCases[i], static_cast<int>(i) + 1);
    open(QStringLiteral("ol"), QStringLiteral("index"));
    // One index line per test case, in outcome order, each linking to the section of its last run.
    ReportXml::writeParts(
        m_writer, 3, outcomes.size(), settled,
        [&](size_t i) {
            const QByteArray key = SettledTestCases::key("index", run, outcomes[i].last(), &outcomes[i]);
            // The line's key gets i appended, since i + 1 is written into the line as data-case.
            // An empty key stays as it is.
            return key.isEmpty() ? key : key + QByteArray::number(qulonglong(i));
        },
        [&](QXmlStreamWriter &writer, size_t i) {
            // target is the last run's place in run.testCases, the N of the "tc-N" section the
            // link points to.
            Page(writer, m_baseDirectory).indexLine(outcomes[i], int(i) + 1, indexOf.value(&outcomes[i].last()));
        });
    close();
}

// Writes one list item: a link coloured by the outcome and named after the last run, then the
// outcome as plain text. Its data-case matches that of the test case's sections, so the script
// hides the line exactly when none of those sections is visible.
void Page::indexLine(const TestCaseOutcome &outcome, int caseNumber, int target)
{
    const TestCaseRecord &last = outcome.last();
    open(QStringLiteral("li"));
    m_writer.writeAttribute(QStringLiteral("data-case"), QString::number(caseNumber));
    open(QStringLiteral("a"), QStringLiteral("st-") + outcome.identifier());
    m_writer.writeAttribute(QStringLiteral("href"), QStringLiteral("#tc-%1").arg(target));
    m_writer.writeCharacters(ReportText::xmlSafe(last.name));
    m_writer.writeEndElement();
    QString status = QLatin1Char(' ') + outcome.identifier();
    // The attempts text is added in parentheses when there were several attempts or when the last
    // run has a retry number above 0.
    if (outcome.attempts.size() > 1 || last.retryAttempt > 0)
        status += QStringLiteral(" (") + outcome.attemptsText() + QLatin1Char(')');
    m_writer.writeCharacters(status);
    m_writer.writeEndElement();
}

// Writes one checked box per status, labelled with its count, e.g. "failed (2)", then the search
// box and the counter. The box values are what the script compares with each section's
// data-status, so a section whose status is none of these five is hidden whenever the script
// applies the filter.
void Page::filter(const OutcomeCounts &counts)
{
    // Hidden until the page's script shows it: without scripts it would do nothing.
    open(QStringLiteral("div"), QStringLiteral("filter"));
    m_writer.writeAttribute(QStringLiteral("id"), QStringLiteral("filter"));
    m_writer.writeAttribute(QStringLiteral("hidden"), QStringLiteral("hidden"));
    text(QStringLiteral("span"), QStringLiteral("Show:"));
    const std::pair<const char *, int> statuses[] = {{"passed", counts.passed}, {"failed", counts.failed},
                                                     {"error", counts.errors},   {"skipped", counts.skipped},
                                                     {"flaky", counts.flaky}};
    for (const auto &[status, count] : statuses) {
        open(QStringLiteral("label"));
        m_writer.writeEmptyElement(QStringLiteral("input"));
        m_writer.writeAttribute(QStringLiteral("type"), QStringLiteral("checkbox"));
        m_writer.writeAttribute(QStringLiteral("value"), QLatin1String(status));
        m_writer.writeAttribute(QStringLiteral("checked"), QStringLiteral("checked"));
        m_writer.writeCharacters(QStringLiteral(" %1 (%2)").arg(QLatin1String(status)).arg(count));
        close();
    }
    m_writer.writeEmptyElement(QStringLiteral("input"));
    m_writer.writeAttribute(QStringLiteral("type"), QStringLiteral("search"));
    m_writer.writeAttribute(QStringLiteral("placeholder"), QStringLiteral("Search names, messages, steps"));
    m_writer.writeAttribute(QStringLiteral("aria-label"), QStringLiteral("Search"));
    // The script writes "N shown" here after every change to the filter.
    text(QStringLiteral("span"), QString(), QStringLiteral("shown"));
    close();
}

// Writes one run as a section holding a folding details element: the name and status line, the
// summary and description, a meta line, then the steps and entries, set beside a viewer when there
// is something to show in it.
void Page::testCase(const TestCaseRecord &testCase, int index, int caseNumber, const TestCaseOutcome *outcome)
{
    // A run is filtered by its test case's outcome, and labelled by its own status when it
    // was run again later.
    const bool isLast = outcome && &outcome->last() == &testCase;
    // absolutePath() gives the folder that holds testCase.directory, so "/work/suite/tst_login"
    // gives "/work/suite"; entry positions of this run are shown relative to it.
    m_suiteDirectory = testCase.directory.isEmpty() ? QString() : QFileInfo(testCase.directory).absolutePath();
    // A first run that failed in a flaky test case is styled by its own status but filtered as
    // flaky; the last run takes the outcome's identifier for both.
    const QString ownStatus = isLast ? outcome->identifier() : statusIdentifier(testCase.status());
    const QString filterStatus = outcome ? outcome->identifier() : ownStatus;
    std::vector<const ResultEntry *> videos;
    // Only videos of known length, durationMs 0 or more, go to the viewer, because their start
    // time is derived from that length; fileReference shows the others inline.
    for (const ResultEntry &entry : testCase.entries) {
        if (isVideo(entry.file) && entry.durationMs >= 0)
            videos.push_back(&entry);
    }
    // has-video gives entries a pointer cursor, since choosing one moves this section's videos.
    open(QStringLiteral("section"),
         QStringLiteral("testcase st-") + ownStatus + (videos.empty() ? QString() : QStringLiteral(" has-video")));
    // The id "tc-N" uses the run's place in run.testCases, which is what the index links point to.
    m_writer.writeAttribute(QStringLiteral("id"), QStringLiteral("tc-%1").arg(index));
    m_writer.writeAttribute(QStringLiteral("data-status"), filterStatus);
    m_writer.writeAttribute(QStringLiteral("data-case"), QString::number(caseNumber));
    open(QStringLiteral("details"), QStringLiteral("tc"));
    // What went wrong is open; what passed is folded, and so are runs that were run again.
    if ((!outcome || isLast) && ownStatus != QLatin1String("passed") && ownStatus != QLatin1String("skipped"))
        m_writer.writeAttribute(QStringLiteral("open"), QStringLiteral("open"));
    open(QStringLiteral("summary"));
    open(QStringLiteral("h2"));
    // The name and the status badge share the h2 inside summary, so both stay visible when the
    // section is folded.
    m_writer.writeCharacters(ReportText::xmlSafe(testCase.name) + QLatin1Char(' '));
    text(QStringLiteral("span"), ownStatus, QStringLiteral("status"));
    close();
    close();
    if (!testCase.summary.isEmpty())
        text(QStringLiteral("p"), testCase.summary, QStringLiteral("summary"));
    if (!testCase.description.isEmpty())
        text(QStringLiteral("p"), testCase.description, QStringLiteral("description"));
    // E.g. "Started <time>, 12.345 s, retry 1, run again later, in /work/suite/tst_login". The
    // attempts text goes only on a last run of several attempts, and "run again later" only on
    // earlier runs.
    QString meta = QStringLiteral("Started %1, %2 s")
                       .arg(formatReportTime(testCase.startTime))
                       .arg(testCase.durationSeconds(), 0, 'f', 3);
    if (testCase.retryAttempt > 0)
        meta += QStringLiteral(", retry %1").arg(testCase.retryAttempt);
    if (outcome && !isLast)
        meta += QStringLiteral(", run again later");
    else if (outcome && outcome->attempts.size() > 1)
        meta += QStringLiteral(" (") + outcome->attemptsText() + QLatin1Char(')');
    if (!testCase.directory.isEmpty())
        meta += QStringLiteral(", in ") + testCase.directory;
    text(QStringLiteral("p"), meta, QStringLiteral("meta"));
    // Whether any step has a picture; this picks the layout and the hint, and decides whether the
    // viewer gets an img.
    const bool pictures = std::any_of(testCase.steps.begin(), testCase.steps.end(),
                                      [](const TestStep &step) { return !step.picture.isEmpty(); });
    // With nothing to show beside the log, the steps and entries go straight into the section,
    // with no hint and no viewer.
    if (videos.empty() && !pictures) {
        steps(testCase.steps);
        items(*SectionNode::build(testCase));
    } else {
        // Say what choosing does: nothing on the page shows it before it is done.
        QString hint;
        // The hint names only what the viewer can do. With videos but no pictures, steps are
        // mentioned only when there are some.
        if (!pictures && testCase.steps.empty())
            hint = QStringLiteral("Choose an entry to see the video at that moment.");
        else if (!pictures)
            hint = QStringLiteral("Choose a step or an entry to see the video at that moment.");
        else if (videos.empty())
            hint = QStringLiteral("Choose a step to see the picture taken after it.");
        else
            hint = QStringLiteral("Choose a step to see the picture taken after it and the video at that moment; "
                                  "choose an entry to see the video at its moment.");
        text(QStringLiteral("p"), hint, QStringLiteral("hint"));
        // The trace grid sets the log and the viewer side by side; the style stacks them on narrow
        // screens.
        open(QStringLiteral("div"), QStringLiteral("trace"));
        open(QStringLiteral("div"), QStringLiteral("log"));
        steps(testCase.steps);
        items(*SectionNode::build(testCase));
        close();
        viewer(videos, pictures);
        close();
    }
    close();
    close();
}

// Writes the viewer column: one video element per video entry, in entry order, and at most one
// img, which the script fills from the chosen step's data-picture.
void Page::viewer(const std::vector<const ResultEntry *> &videos, bool pictures)
{
    open(QStringLiteral("div"), QStringLiteral("viewer"));
    for (const ResultEntry *video : videos) {
        open(QStringLiteral("video"));
        m_writer.writeAttribute(QStringLiteral("controls"), QStringLiteral("controls"));
        m_writer.writeAttribute(QStringLiteral("preload"), QStringLiteral("metadata"));
        // data-start is in milliseconds since the epoch, and the script subtracts it from a chosen
        // row's data-t. A 30000 ms video whose entry is at 10:00:30.000 starts at 10:00:00.000, so
        // choosing a step at 10:00:12.500 seeks it to 12.5 s.
        m_writer.writeAttribute(QStringLiteral("src"), link(video->file));
        // The recording ended at the entry's time; its time 0 lies its length before.
        m_writer.writeAttribute(QStringLiteral("data-start"),
                                QString::number(video->time.toMSecsSinceEpoch() - video->durationMs));
        attribute(QStringLiteral("title"), video->message);
        close();
    }
    // The picture starts hidden and has no src. The script sets both when a step is chosen, and
    // hides the picture again for a step that has none.
    if (pictures) {
        m_writer.writeEmptyElement(QStringLiteral("img"));
        m_writer.writeAttribute(QStringLiteral("class"), QStringLiteral("trace"));
        m_writer.writeAttribute(QStringLiteral("alt"), QStringLiteral("The application after the chosen step"));
        m_writer.writeAttribute(QStringLiteral("hidden"), QStringLiteral("hidden"));
    }
    close();
}

// Writes one table row per step, and nothing at all when there are no steps. Each row carries
// data-t, the step's time in milliseconds since the epoch. When known, it also carries
// data-video-ms, which the script uses in place of the time difference, and data-picture, the
// picture's link.
void Page::steps(const std::vector<TestStep> &steps)
{
    if (steps.empty())
        return;
    open(QStringLiteral("table"), QStringLiteral("steps"));
    open(QStringLiteral("tr"));
    for (const char *heading : {"At", "Step", "Target", "Took", "Result", "Line"})
        text(QStringLiteral("th"), QLatin1String(heading));
    close();
    for (const TestStep &step : steps) {
        const QString outcome = stepOutcomeIdentifier(step.outcome);
        open(QStringLiteral("tr"), QStringLiteral("step s-") + outcome);
        m_writer.writeAttribute(QStringLiteral("data-t"), QString::number(step.time.toMSecsSinceEpoch()));
        if (step.videoOffsetMs >= 0)
            m_writer.writeAttribute(QStringLiteral("data-video-ms"), QString::number(step.videoOffsetMs));
        if (!step.picture.isEmpty())
            m_writer.writeAttribute(QStringLiteral("data-picture"), link(step.picture));
        // offsetMs as seconds with three decimals: 1500 gives "+1.500 s".
        text(QStringLiteral("td"), QStringLiteral("+%1 s").arg(step.offsetMs / 1000.0, 0, 'f', 3), QStringLiteral("num"));
        text(QStringLiteral("td"), step.action, QStringLiteral("action"));
        open(QStringLiteral("td"), QStringLiteral("target"));
        m_writer.writeCharacters(ReportText::xmlSafe(step.target));
        if (!step.picture.isEmpty()) {
            // Without scripts the picture is a link away.
            m_writer.writeCharacters(QStringLiteral(" "));
            open(QStringLiteral("a"), QStringLiteral("picture"));
            m_writer.writeAttribute(QStringLiteral("href"), link(step.picture));
            m_writer.writeCharacters(QStringLiteral("picture"));
            close();
        }
        if (!step.error.isEmpty())
            text(QStringLiteral("div"), step.error, QStringLiteral("error"));
        close();
        // The Took cell shows e.g. "250 ms". The Result cell shows the step's outcome identifier,
        // the same one whose s- class colours a failed row.
        text(QStringLiteral("td"), QStringLiteral("%1 ms").arg(step.durationMs), QStringLiteral("num"));
        text(QStringLiteral("td"), outcome, QStringLiteral("outcome"));
        // The script's name is enough beside its steps; the path is in the tooltip.
        open(QStringLiteral("td"), QStringLiteral("location"));
        if (!step.location.isEmpty()) {
            attribute(QStringLiteral("title"), step.location.fileName());
            m_writer.writeCharacters(ReportText::xmlSafe(QStringLiteral("%1:%2")
                                                             .arg(QFileInfo(step.location.fileName()).fileName())
                                                             .arg(step.location.lineNumber())));
        }
        close();
        close();
    }
    close();
}

// Each nested section becomes a list item holding an open details element, named after the section
// or "(section)" when it has no name. The section's start detail comes first, then the section's
// own items.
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

// Writes one result as a list item: type label, time, message, position, detail and any attached
// file. The r- class colours the type, and data-t lets the script seek videos to the entry's
// moment.
void Page::entry(const ResultEntry &entry)
{
    const QString identifier = ResultTypes::identifier(entry.type);
    open(QStringLiteral("li"), QStringLiteral("r-") + identifier);
    m_writer.writeAttribute(QStringLiteral("data-t"), QString::number(entry.time.toMSecsSinceEpoch()));
    text(QStringLiteral("span"), ResultTypes::label(entry.type), QStringLiteral("type"));
    m_writer.writeCharacters(QStringLiteral(" "));
    // The time is shown in UTC to the millisecond, e.g. "09:15:02.125", whatever zone the entry
    // was recorded in.
    text(QStringLiteral("span"), entry.time.toUTC().toString(QStringLiteral("HH:mm:ss.zzz")), QStringLiteral("time"));
    m_writer.writeCharacters(QStringLiteral(" "));
    text(QStringLiteral("span"), entry.message, QStringLiteral("message"));
    const LineInfo location = entry.location();
    // The position's path is shown relative to the run's folder, with the full file name as the
    // title.
    if (!location.isEmpty()) {
        m_writer.writeCharacters(QStringLiteral(" "));
        open(QStringLiteral("span"), QStringLiteral("location"));
        attribute(QStringLiteral("title"), location.fileName());
        m_writer.writeCharacters(ReportText::xmlSafe(shownPosition(location)));
        close();
    }
    QString detail = entry.detail;
    // Call stack frames from the second on are appended to the detail, one per line. With an empty
    // detail and frames x, y and z, the text is "called from y" and then "called from z".
    for (size_t i = 1; i < entry.callStack.size(); ++i) {
        detail += QStringLiteral("%1called from %2")
                      .arg(detail.isEmpty() ? QString() : QStringLiteral("\n"), shownPosition(entry.callStack[i]));
    }
    if (!detail.isEmpty())
        text(QStringLiteral("pre"), detail, QStringLiteral("detail"));
    if (!entry.file.isEmpty())
        fileReference(entry);
    close();
}

// Writes a link to the attached file, shown relative to the page's folder. An image suffix adds
// the picture below the link, loaded lazily; a video of unknown length adds an inline player.
// Other files, and videos already in the viewer, get only the link.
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
    attribute(QStringLiteral("title"), entry.file);
    // With no base directory, as for output not written to a file, the name is shown as the entry
    // gives it.
    m_writer.writeCharacters(ReportText::xmlSafe(shownPath(entry.file, m_baseDirectory)));
    // The link holds text, so writeEndElement still gives a full end tag; close() then ends the
    // div.
    m_writer.writeEndElement();
    close();
    // The suffix was lowercased, so "Shot.PNG" also shows inline.
    if (images.contains(suffix)) {
        m_writer.writeEmptyElement(QStringLiteral("img"));
        m_writer.writeAttribute(QStringLiteral("class"), QStringLiteral("shot"));
        m_writer.writeAttribute(QStringLiteral("src"), href);
        attribute(QStringLiteral("alt"), entry.message);
        m_writer.writeAttribute(QStringLiteral("loading"), QStringLiteral("lazy"));
    } else if (isVideo(entry.file) && entry.durationMs < 0) {
        // A video of unknown length cannot be steered; one that can is in the test case's viewer.
        open(QStringLiteral("video"), QStringLiteral("inline"));
        m_writer.writeAttribute(QStringLiteral("controls"), QStringLiteral("controls"));
        m_writer.writeAttribute(QStringLiteral("preload"), QStringLiteral("metadata"));
        m_writer.writeAttribute(QStringLiteral("src"), href);
        close();
    }
}

} // namespace

// The name "html" also prefixes write errors, as in "html report: <reason>".
HtmlReportGenerator::HtmlReportGenerator(const ReportTarget &target)
    : DocumentReportGenerator(QStringLiteral("html"), target)
{
}

// Renders into a byte array. Only a file target gets a base directory, so its links are relative
// to the file's folder, while other targets get absolute file URLs.
QByteArray HtmlReportGenerator::renderDocument(const TestRunRecord &run, SettledTestCases *settled) const
{
    QByteArray document;
    QXmlStreamWriter writer(&document);
    Page(writer, target().kind() == ReportTarget::Kind::File ? QFileInfo(target().path()).absolutePath() : QString())
        .render(run, settled);
    // Auto-formatting puts a line break before the document type; browsers want it first.
    while (document.startsWith('\n'))
        document.remove(0, 1);
    return document;
}

} // namespace Pravik
