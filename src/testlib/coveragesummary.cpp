/*
 * Collects the GUI coverage reports attached to the test cases of a run and merges their element
 * trees into one summary, a tree per application and window, then renders that summary as JSON or
 * as a self-contained HTML page. fromRun finds each test case's report files, addReport reads and
 * merges each one, and finish recounts every window; a failed read is kept as a problem text and
 * the run goes on. Counts sit on each window and are only valid after finish, while applications()
 * and total() sum them on demand. The page is written through a QXmlStreamWriter wrapped by Page,
 * so the writer escapes text and closes elements in order.
 */
#include "testlib/coveragesummary.h"

#include "shared/coveragexml.h"
#include "testlib/reporttext.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <functional>

namespace Pravik {

namespace {

// Only attachment entries whose message equals this text are taken as coverage reports by
// reportsOf.
const QString s_attachment = QStringLiteral("GUI Coverage Result");
// Elements of a report that sit in no window.
const QString s_noWindow = QStringLiteral("(no window)");

// An element is the same in every report when its real name is, or its id when it has none.
QString keyOf(const CoverageElement &element)
{
    // Two elements of one window that share a real name therefore merge into one node, whatever
    // their ids.
    return element.realName.isEmpty() ? element.id : element.realName;
}

// Text fields keep the first non-empty value any report gave, so later reports only fill gaps;
// usage counts add up per event name, e.g. clicked 2 in one report and 3 in another gives clicked
// 5.
void mergeFields(CoverageSummary::Element *element, const CoverageElement &parsed, const QString &testCase)
{
    if (element->className.isEmpty())
        element->className = parsed.className;
    if (element->standardType.isEmpty())
        element->standardType = parsed.standardType;
    if (element->text.isEmpty())
        element->text = parsed.text;
    if (element->image.isEmpty())
        element->image = parsed.imageBase64;
    for (auto it = parsed.usage.constBegin(); it != parsed.usage.constEnd(); ++it)
        element->events[it.key()] += it.value();
    if (!testCase.isEmpty() && !element->testCases.contains(testCase))
        element->testCases << testCase;
    // Shown only ever turns on: a later report that never showed the element does not undo an
    // earlier one that did.
    if (parsed.shown != CoverageElement::Shown::Never)
        element->shown = true;
}

// Adds an element and its subtree to the window's counts. Only elements with events count as
// elements; each event name counts once, as exercised when its count is above zero, e.g. events
// {clicked 0, toggled 4} add 2 events and 1 exercised event.
void count(const CoverageSummary::Element &element, CoverageSummary::Window *window)
{
    if (element.hasEvents()) {
        ++window->elements;
        // A script may use what no one could see; that counts as exercised.
        if (element.exercised())
            ++window->exercisedElements;
        else if (!element.shown)
            ++window->neverShownElements;
        for (int usage : element.events) {
            ++window->events;
            window->exercisedEvents += usage > 0 ? 1 : 0;
        }
    }
    // Children are walked whether or not this element counted, so a passive container's actionable
    // children still count.
    for (const auto &child : element.children)
        count(*child, window);
}

QString percentText(int part, int whole)
{
    // E.g. 3 of 11 gives "27.3%"; a whole of zero gives "100.0%" through percent().
    return QString::number(CoverageSummary::percent(part, whole), 'f', 1) + QLatin1Char('%');
}

// Optional fields are left out when empty; events and exercised appear only on elements that have
// events, and neverShown only on such elements when no report showed them.
QJsonObject elementJson(const CoverageSummary::Element &element)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), element.key);
    object.insert(QStringLiteral("class"), element.className);
    if (!element.standardType.isEmpty())
        object.insert(QStringLiteral("type"), element.standardType);
    if (!element.text.isEmpty())
        object.insert(QStringLiteral("text"), element.text);
    if (element.hasEvents()) {
        QJsonObject events;
        for (auto it = element.events.constBegin(); it != element.events.constEnd(); ++it)
            events.insert(it.key(), it.value());
        object.insert(QStringLiteral("events"), events);
        object.insert(QStringLiteral("exercised"), element.exercised());
    }
    if (!element.testCases.isEmpty())
        object.insert(QStringLiteral("testCases"), QJsonArray::fromStringList(element.testCases));
    if (element.hasEvents() && !element.shown)
        object.insert(QStringLiteral("neverShown"), true);
    if (!element.children.empty()) {
        QJsonArray children;
        for (const auto &child : element.children)
            children.append(elementJson(*child));
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

QJsonObject ratio(int part, int whole)
{
    // neverExercised is the whole minus the part; percent follows percent(), so a whole of 0 gives
    // 100.
    return QJsonObject{{QStringLiteral("total"), whole},
                       {QStringLiteral("exercised"), part},
                       {QStringLiteral("neverExercised"), whole - part},
                       {QStringLiteral("percent"), CoverageSummary::percent(part, whole)}};
}

QJsonObject elementsJson(const CoverageSummary::Counts &counts)
{
    // Adds the two ways an element can go unexercised: never shown, or shown but not used.
    QJsonObject object = ratio(counts.exercisedElements, counts.elements);
    object.insert(QStringLiteral("neverShown"), counts.neverShownElements);
    object.insert(QStringLiteral("shownNotExercised"), counts.unusedShownElements());
    return object;
}

// What a label reads on the screen: a rich text label's markup is taken off, so that the
// page shows "Name" where the application showed it, not "<b>Name</b>".
QString plainLabel(const QString &text)
{
    // A tag is '<' followed by a letter, '!', '/' or '?', up to the next '>'; text without one is
    // returned untouched, so "a < b" keeps its '<' and its spacing.
    static const QRegularExpression markup(QStringLiteral("<[a-zA-Z!/?][^<>]*>"));
    if (!text.contains(markup))
        return text;
    // Head, style and script blocks go with their content, since none of it shows as text.
    static const QRegularExpression hidden(QStringLiteral("<(head|style|script)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    // Tags that end a line or block become a space, so words on separate lines do not run
    // together.
    static const QRegularExpression breaks(QStringLiteral("<(br|/p|/div|/li|/tr|/h[1-6])\\b[^<>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString plain = text;
    // The order matters: removing every tag first would leave style or script content and glue
    // words that a break kept apart.
    plain.remove(hidden).replace(breaks, QStringLiteral(" ")).remove(markup);
    // Numeric entities are decimal up to 7 digits or hexadecimal up to 6; named ones are letters
    // only.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]+);"));
    static const QHash<QString, QString> named{{QStringLiteral("lt"), QStringLiteral("<")},
                                               {QStringLiteral("gt"), QStringLiteral(">")},
                                               {QStringLiteral("amp"), QStringLiteral("&")},
                                               {QStringLiteral("quot"), QStringLiteral("\"")},
                                               {QStringLiteral("apos"), QStringLiteral("'")},
                                               {QStringLiteral("nbsp"), QString(QChar(0xa0))}};
    QString decoded;
    int from = 0;
    // The decoded text is built piece by piece: the text before each match, then that match's
    // replacement.
    for (auto it = entity.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        decoded += plain.mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        // The entity stays as written unless it decodes, so "&foo;" or an out-of-range number is
        // kept literally.
        QString replacement = match.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Only code points from 1 to 0x10ffff outside the surrogate range decode, e.g. "&#65;"
            // becomes "A" while "&#0;" stays as written.
            if (ok && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff)) {
                const char32_t character = code;
                replacement = QString::fromUcs4(&character, 1);
            }
        } else if (named.contains(name)) {
            replacement = named.value(name);
        }
        decoded += replacement;
        from = match.capturedEnd();
    }
    decoded += plain.mid(from);
    // simplified trims and collapses whitespace runs, such as the spaces that replaced breaks,
    // into single spaces.
    return decoded.simplified();
}

// No '<', '>' or '&' in here: the page is written as XML, which would escape them.
const char s_style[] = R"(
body { font-family: sans-serif; margin: 1.5em auto; padding: 0 1.5em; max-width: 84em; color: #222; line-height: 1.35; }
h1 { font-size: 1.5em; }
h2 { font-size: 1.15em; margin: 1.4em 0 0.2em 0; overflow-wrap: anywhere; }
p.legend { color: #444; font-size: 0.9em; }
table.summary { border-collapse: collapse; margin-bottom: 1em; width: 100%; }
table.summary th, table.summary td { border-bottom: 1px solid #ddd; padding: 0.25em 0.6em; text-align: left; vertical-align: middle; }
table.summary th { color: #444; font-weight: normal; border-bottom: 2px solid #bbb; }
table.summary td.name { overflow-wrap: anywhere; }
table.summary tr.total td { font-weight: bold; border-bottom: 2px solid #bbb; }
table.summary tr.app td { font-weight: bold; background: #f4f4f4; }
table.summary tr.window td.name { padding-left: 1.6em; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.key { display: block; color: #777; font-family: monospace; font-size: 0.8em; font-weight: normal; overflow-wrap: anywhere; }
.bar { display: inline-block; width: 8em; height: 0.7em; background: #f3c5c5; vertical-align: middle; }
.bar span { display: block; height: 100%; background: #2a8a2a; }
p.counts { color: #444; margin: 0 0 0.4em 0; }
a.top { font-size: 0.85em; margin-left: 0.6em; font-weight: normal; }
ul.tree { list-style: none; padding-left: 1.2em; margin: 0.1em 0; }
ul.tree li { margin: 0.1em 0; }
details summary { cursor: pointer; }
.el { padding: 0.05em 0.4em; border-radius: 0.25em; position: relative; overflow-wrap: anywhere; }
.el .cls { color: #666; font-family: monospace; font-size: 0.85em; }
.el .type { font-weight: bold; }
.el .ev { font-family: monospace; font-size: 0.85em; margin-left: 0.4em; }
.el .ev.zero { color: #c62828; }
.el .ev.used { color: #2a8a2a; }
.el.never { background: #fde0e0; border-left: 4px solid #c62828; }
.el.unseen { background: #eeeeee; border-left: 4px dashed #888; color: #555; }
.el.unseen .ev.zero { color: #777; }
.el.used { background: #e3f4e3; border-left: 4px solid #2a8a2a; }
.el .pic { display: none; position: absolute; left: 2em; top: 1.4em; z-index: 10; background: #fff; border: 1px solid #888; padding: 2px; }
.el:hover .pic { display: block; }
p.problem { color: #7b1fa2; }
)";

// Writes the HTML page as XML into the byte array given to the constructor; every element goes
// through open/close or text, so nesting is kept by the writer's own stack.
class Page
{
public:
    explicit Page(QByteArray *out) : m_xml(out) { m_xml.setAutoFormatting(true); m_xml.setAutoFormattingIndent(1); }

    void render(const CoverageSummary &summary);

private:
    void open(const QString &name, const QString &cssClass = QString())
    {
        m_xml.writeStartElement(name);
        if (!cssClass.isEmpty())
            m_xml.writeAttribute(QStringLiteral("class"), cssClass);
    }
    // Never "<ul/>": an HTML parser would take that for an unclosed start tag.
    void close()
    {
        // Writing empty characters ends the start tag, so writeEndElement emits a separate end
        // tag.
        m_xml.writeCharacters(QString());
        m_xml.writeEndElement();
    }
    void text(const QString &name, const QString &content, const QString &cssClass = QString())
    {
        open(name, cssClass);
        m_xml.writeCharacters(ReportText::xmlSafe(content));
        close();
    }
    void bar(int part, int whole)
    {
        open(QStringLiteral("span"), QStringLiteral("bar"));
        open(QStringLiteral("span"));
        // The inner span's width is the percentage, e.g. 3 of 11 gives "width: 27.3%", so its fill
        // covers that share of the outer bar.
        m_xml.writeAttribute(QStringLiteral("style"),
                             QStringLiteral("width: %1%").arg(CoverageSummary::percent(part, whole), 0, 'f', 1));
        close();
        close();
    }
    // "3 of 11 (27.3%)" and its bar, a cell each.
    void ratioCells(int part, int whole)
    {
        text(QStringLiteral("td"), QStringLiteral("%1 of %2 (%3)").arg(part).arg(whole).arg(percentText(part, whole)),
             QStringLiteral("num"));
        open(QStringLiteral("td"));
        bar(part, whole);
        close();
    }
    void label(const CoverageSummary::Element &element);
    void element(const CoverageSummary::Element &element);
    // Exercised, shown but not used, never shown; events exercised: a cell or two each.
    void countCells(const CoverageSummary::Counts &counts);
    // Totals per application, then a row per window linking to its tree.
    void summaryTable(const CoverageSummary &summary);
    static QString applicationName(const QString &application);
    void windowName(const CoverageSummary::Window &window);

    QXmlStreamWriter m_xml;
};

// The class follows the element's state: passive without events, used when any event count is
// above zero, never when shown but unused, unseen when no report showed it.
void Page::label(const CoverageSummary::Element &element)
{
    open(QStringLiteral("span"),
         QStringLiteral("el ") + (!element.hasEvents() ? QStringLiteral("passive")
                                  : element.exercised() ? QStringLiteral("used")
                                  : element.shown       ? QStringLiteral("never")
                                                        : QStringLiteral("unseen")));
    // The title carries the key, so hovering any label shows the real name or id that tells
    // elements apart.
    m_xml.writeAttribute(QStringLiteral("title"), ReportText::xmlSafe(element.key));
    if (!element.standardType.isEmpty())
        text(QStringLiteral("span"), element.standardType + QLatin1Char(' '), QStringLiteral("type"));
    // Markup is taken off the label; an element whose text is empty or only markup gets no quoted
    // label.
    const QString label = plainLabel(element.text);
    if (!label.isEmpty())
        text(QStringLiteral("span"), QLatin1Char('"') + label + QStringLiteral("\" "));
    text(QStringLiteral("span"), element.className, QStringLiteral("cls"));
    // One span per event name with its count, marked used when above zero and zero otherwise.
    for (auto it = element.events.constBegin(); it != element.events.constEnd(); ++it)
        text(QStringLiteral("span"), QStringLiteral("%1 %2").arg(it.key()).arg(it.value()),
             it.value() > 0 ? QStringLiteral("ev used") : QStringLiteral("ev zero"));
    // The picture sits in a span that the style hides until the label is hovered.
    if (!element.image.isEmpty()) {
        open(QStringLiteral("span"), QStringLiteral("pic"));
        m_xml.writeEmptyElement(QStringLiteral("img"));
        m_xml.writeAttribute(QStringLiteral("alt"), QStringLiteral("picture"));
        m_xml.writeAttribute(QStringLiteral("src"),
                             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(element.image));
        close();
    }
    close();
}

// A leaf gets its bare label; an element with children becomes a details block, open from the
// start, whose summary is the label and whose body is the children's list.
void Page::element(const CoverageSummary::Element &element)
{
    open(QStringLiteral("li"));
    if (element.children.empty()) {
        label(element);
    } else {
        open(QStringLiteral("details"));
        m_xml.writeAttribute(QStringLiteral("open"), QStringLiteral("open"));
        open(QStringLiteral("summary"));
        label(element);
        close();
        open(QStringLiteral("ul"), QStringLiteral("tree"));
        for (const auto &child : element.children)
            this->element(*child);
        close();
        close();
    }
    close();
}

void Page::countCells(const CoverageSummary::Counts &counts)
{
    // Six cells, in the order of the headings after the name: elements ratio and bar, shown but
    // not used, never shown, events ratio and bar.
    ratioCells(counts.exercisedElements, counts.elements);
    text(QStringLiteral("td"), QString::number(counts.unusedShownElements()), QStringLiteral("num"));
    text(QStringLiteral("td"), QString::number(counts.neverShownElements), QStringLiteral("num"));
    ratioCells(counts.exercisedEvents, counts.events);
}

void Page::summaryTable(const CoverageSummary &summary)
{
    open(QStringLiteral("table"), QStringLiteral("summary"));
    m_xml.writeAttribute(QStringLiteral("id"), QStringLiteral("summary"));
    open(QStringLiteral("tr"));
    for (const char *heading :
         {"Application and window", "Elements exercised", "", "Shown, not used", "Never shown", "Events exercised", ""})
        text(QStringLiteral("th"), QLatin1String(heading));
    close();
    // Applications come in the order their first window was added.
    const auto applications = summary.applications();
    // The total row is left out for a single application, where it would repeat that application's
    // row.
    if (applications.size() > 1) {
        open(QStringLiteral("tr"), QStringLiteral("total"));
        text(QStringLiteral("td"), QStringLiteral("All applications"), QStringLiteral("name"));
        countCells(summary.total());
        close();
    }
    for (const auto &[application, counts] : applications) {
        open(QStringLiteral("tr"), QStringLiteral("app"));
        text(QStringLiteral("td"), applicationName(application), QStringLiteral("name"));
        countCells(counts);
        close();
        // Windows are listed under their application; the anchor number is the window's index plus
        // one, the same numbering render gives the section ids, so each link lands on its tree.
        for (size_t i = 0; i < summary.windows().size(); ++i) {
            const CoverageSummary::Window &window = summary.windows()[i];
            if (window.application != application)
                continue;
            open(QStringLiteral("tr"), QStringLiteral("window"));
            open(QStringLiteral("td"), QStringLiteral("name"));
            open(QStringLiteral("a"));
            m_xml.writeAttribute(QStringLiteral("href"), QStringLiteral("#w-%1").arg(i + 1));
            windowName(window);
            close();
            close();
            countCells(window);
            close();
        }
    }
    close();
}

QString Page::applicationName(const QString &application)
{
    // An empty application name gets a placeholder instead of an empty cell.
    return application.isEmpty() ? QStringLiteral("(application not named)") : application;
}

void Page::windowName(const CoverageSummary::Window &window)
{
    // The title a person reads, with the real name that tells windows apart beneath it.
    const QString title = plainLabel(window.root->text);
    // A window whose root has no readable text is shown by its key alone; otherwise the key
    // follows the title in a smaller span.
    m_xml.writeCharacters(ReportText::xmlSafe(title.isEmpty() ? window.key : title));
    if (!title.isEmpty())
        text(QStringLiteral("span"), window.key, QStringLiteral("key"));
}

// Writes head and style, the heading, the notice or problems, legend and summary table, one
// section per window, and the list of report paths, in that order.
void Page::render(const CoverageSummary &summary)
{
    m_xml.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    open(QStringLiteral("html"));
    m_xml.writeAttribute(QStringLiteral("lang"), QStringLiteral("en"));
    open(QStringLiteral("head"));
    m_xml.writeEmptyElement(QStringLiteral("meta"));
    m_xml.writeAttribute(QStringLiteral("charset"), QStringLiteral("utf-8"));
    m_xml.writeEmptyElement(QStringLiteral("meta"));
    m_xml.writeAttribute(QStringLiteral("name"), QStringLiteral("viewport"));
    m_xml.writeAttribute(QStringLiteral("content"), QStringLiteral("width=device-width, initial-scale=1"));
    text(QStringLiteral("title"), QStringLiteral("GUI coverage"));
    text(QStringLiteral("style"), QString::fromLatin1(s_style));
    close();
    open(QStringLiteral("body"));
    text(QStringLiteral("h1"), QStringLiteral("GUI coverage"));
    // Problems are listed whether or not any window was merged, so a run whose reports all failed
    // shows both the notice and why.
    if (summary.windows().empty())
        text(QStringLiteral("p"), QStringLiteral("No coverage reports: run the tests with --enable-ui-coverage."));
    for (const QString &problem : summary.problems())
        text(QStringLiteral("p"), problem, QStringLiteral("problem"));
    if (!summary.windows().empty()) {
        text(QStringLiteral("p"),
             QStringLiteral("Elements a user can act on: exercised (green) when a test used them, shown but not used "
                            "(red), or never shown (grey) when no test brought them on the screen."),
             QStringLiteral("legend"));
        summaryTable(summary);
    }
    // Each window's section id is "w-" and its index plus one, the target of its row in the
    // summary table.
    for (size_t i = 0; i < summary.windows().size(); ++i) {
        const CoverageSummary::Window &window = summary.windows()[i];
        open(QStringLiteral("section"), QStringLiteral("window"));
        m_xml.writeAttribute(QStringLiteral("id"), QStringLiteral("w-%1").arg(i + 1));
        open(QStringLiteral("h2"));
        m_xml.writeCharacters(ReportText::xmlSafe(applicationName(window.application)) + QStringLiteral(": "));
        windowName(window);
        close();
        open(QStringLiteral("p"), QStringLiteral("counts"));
        // E.g. 3 of 11 elements exercised (27.3%), 5 shown but not used, 3 never shown; the last
        // two are taken from the window's own counts.
        m_xml.writeCharacters(QStringLiteral("%1 of %2 elements exercised (%3), %4 shown but not used, %5 never shown; "
                                             "%6 of %7 events exercised (%8)")
                                  .arg(window.exercisedElements)
                                  .arg(window.elements)
                                  .arg(percentText(window.exercisedElements, window.elements))
                                  .arg(window.unusedShownElements())
                                  .arg(window.neverShownElements)
                                  .arg(window.exercisedEvents)
                                  .arg(window.events)
                                  .arg(percentText(window.exercisedEvents, window.events)));
        open(QStringLiteral("a"), QStringLiteral("top"));
        m_xml.writeAttribute(QStringLiteral("href"), QStringLiteral("#summary"));
        m_xml.writeCharacters(QStringLiteral("back to the summary"));
        close();
        close();
        open(QStringLiteral("ul"), QStringLiteral("tree"));
        element(*window.root);
        close();
        close();
    }
    // The paths of every report that merged, in the order they were added; reports that failed
    // appear only as problems.
    if (!summary.reports().isEmpty()) {
        text(QStringLiteral("h2"), QStringLiteral("Coverage reports"));
        open(QStringLiteral("ul"));
        for (const QString &report : summary.reports())
            text(QStringLiteral("li"), report);
        close();
    }
    // Closes body and html before ending the document.
    close();
    close();
    m_xml.writeEndDocument();
}

} // namespace

// True when any event has a count above zero; an element without events is never exercised.
bool CoverageSummary::Element::exercised() const
{
    for (int usage : events) {
        if (usage > 0)
            return true;
    }
    return false;
}

// A whole of zero or less gives 100, as nothing was left unexercised; otherwise it is rounded to
// one decimal, e.g. 3 of 11: 1000 times 3 divided by 11 is 272.7, rounded to 273, gives 27.3.
double CoverageSummary::percent(int part, int whole)
{
    if (whole <= 0)
        return 100.0;
    return qRound(1000.0 * part / whole) / 10.0;
}

// Reports are merged in test case order and, within one, in entry order; a report that fails is
// added to the problems and the run goes on, and finish recounts once all are in.
CoverageSummary CoverageSummary::fromRun(const TestRunRecord &run)
{
    CoverageSummary summary;
    for (const TestCaseRecord &testCase : run.testCases) {
        for (const QString &path : reportsOf(testCase)) {
            QString error;
            if (!summary.addReport(path, testCase.name, &error))
                summary.m_problems << error;
        }
    }
    summary.finish();
    return summary;
}

// The file of each coverage attachment entry, in entry order; a test case without one gives an
// empty list.
QStringList CoverageSummary::reportsOf(const TestCaseRecord &testCase)
{
    QStringList paths;
    for (const ResultEntry &entry : testCase.entries) {
        if (entry.type == ResultType::Attachment && entry.message == s_attachment)
            paths << entry.file;
    }
    return paths;
}

// Fails with a text naming the report and its test case when the file cannot be opened or its
// content cannot be read; the application name comes from the report itself.
FunctionCallResult<CoverageSummary::Report> CoverageSummary::readReport(const QString &path, const QString &testCase)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return FunctionCallResult<Report>::failure(
            QStringLiteral("The coverage report %1 of %2 cannot be read: %3").arg(path, testCase, file.errorString()));
    }
    Report report;
    report.path = path;
    FunctionCallResult<std::vector<CoverageElement>> read = CoverageXml::read(&file, &report.application);
    if (read.failed()) {
        return FunctionCallResult<Report>::failure(
            QStringLiteral("The coverage report %1 of %2 is not valid: %3").arg(path, testCase, read.errorText()));
    }
    report.roots = read.takeValue();
    return report;
}

// On failure the error is written and the summary is left as it was; on success the counts stay
// stale until finish.
bool CoverageSummary::addReport(const QString &path, const QString &testCase, QString *error)
{
    FunctionCallResult<Report> read = readReport(path, testCase);
    if (read.failed()) {
        *error = read.errorText();
        return false;
    }
    addReport(read.value(), testCase);
    return true;
}

// Merges the report's trees into the windows of its application, adding windows and elements not
// seen before; counts are not updated here.
void CoverageSummary::addReport(const Report &report, const QString &testCase)
{
    const QString &application = report.application;
    m_reports << report.path;

    // The windows' indexes by element key, so that an element lands on itself whichever
    // report it comes from and wherever in the tree it was found.
    // Windows of different applications are different windows, even when named alike.
    const auto windowId = [](const QString &of, const QString &windowKey) { return of + QChar(0x1f) + windowKey; };
    // Only windows of the report's own application are indexed, as only they can receive its
    // elements.
    QHash<QString, QHash<QString, Element *>> indexes;
    for (Window &window : m_windows) {
        if (window.application != application)
            continue;
        // The tree is walked with an explicit stack, each element indexed under its key in its
        // window's index.
        std::vector<Element *> stack{window.root.get()};
        while (!stack.empty()) {
            Element *element = stack.back();
            stack.pop_back();
            // A key maps to one element per window, so elements sharing a key within a window end
            // up as one node.
            indexes[windowId(application, window.key)].insert(element->key, element);
            for (const auto &child : element->children)
                stack.push_back(child.get());
        }
    }
    // Finds the window of this application with the given key or appends a new one; its root is
    // indexed under the window's own key, so a window node met again lands on that root. Elements
    // are held by unique_ptr, so indexed pointers stay valid when the vector grows.
    const auto windowFor = [&](const QString &key) -> Window & {
        for (Window &window : m_windows) {
            if (window.application == application && window.key == key)
                return window;
        }
        Window window;
        window.application = application;
        window.key = key;
        window.root = std::make_unique<Element>();
        window.root->key = key;
        indexes[windowId(application, key)].insert(key, window.root.get());
        m_windows.push_back(std::move(window));
        return m_windows.back();
    };
    // A std::function, as the lambda calls itself for each child.
    std::function<void(const CoverageElement &, const QString &, Element *)> merge =
        [&](const CoverageElement &parsed, const QString &windowKey, Element *parent) {
            QString window = windowKey;
            Element *target = nullptr;
            // A window node starts its own window at any depth, so a window nested in another's
            // tree gets a tree of its own; a root that is not a window goes under the window of
            // loose elements.
            if (parsed.isWindowNode || !parent) {
                window = parsed.isWindowNode ? keyOf(parsed) : s_noWindow;
                target = windowFor(window).root.get();
                if (!parsed.isWindowNode) {
                    // A loose element: it hangs below the window of loose elements.
                    parent = target;
                    target = nullptr;
                }
            }
            // Within the window the element is found by key wherever it sits; only an unseen key
            // is created, under the parent it was first found with.
            if (!target) {
                QHash<QString, Element *> &index = indexes[windowId(application, window)];
                target = index.value(keyOf(parsed));
                if (!target) {
                    auto element = std::make_unique<Element>();
                    element->key = keyOf(parsed);
                    target = element.get();
                    parent->children.push_back(std::move(element));
                    index.insert(target->key, target);
                }
            }
            // Children are merged below the target within the same window, unless one is itself a
            // window node.
            mergeFields(target, parsed, testCase);
            for (const CoverageElement &child : parsed.children)
                merge(child, window, target);
        };
    // Each root starts with no window and no parent, so the choice above decides where it lands.
    for (const CoverageElement &root : report.roots)
        merge(root, QString(), nullptr);
}

namespace {

// Copies an element and its subtree into new nodes, as the children are owned by unique_ptr and
// cannot be shared.
std::unique_ptr<CoverageSummary::Element> copyOf(const CoverageSummary::Element &element)
{
    auto copy = std::make_unique<CoverageSummary::Element>();
    copy->key = element.key;
    copy->className = element.className;
    copy->standardType = element.standardType;
    copy->text = element.text;
    copy->image = element.image;
    copy->events = element.events;
    copy->testCases = element.testCases;
    copy->shown = element.shown;
    copy->children.reserve(element.children.size());
    for (const auto &child : element.children)
        copy->children.push_back(copyOf(*child));
    return copy;
}

} // namespace

// The copy gets its own trees, counts, report paths and problems, so merging into one leaves the
// other as it was.
CoverageSummary CoverageSummary::copy() const
{
    CoverageSummary copy;
    copy.m_windows.reserve(m_windows.size());
    for (const Window &window : m_windows) {
        Window windowCopy;
        // Copies the counts through the Counts base, leaving the other fields to be set below.
        static_cast<Counts &>(windowCopy) = window;
        windowCopy.application = window.application;
        windowCopy.key = window.key;
        windowCopy.root = copyOf(*window.root);
        copy.m_windows.push_back(std::move(windowCopy));
    }
    copy.m_reports = m_reports;
    copy.m_problems = m_problems;
    return copy;
}

// Counts are reset before counting, so calling finish again after more reports gives fresh totals
// rather than doubled ones.
void CoverageSummary::finish()
{
    for (Window &window : m_windows) {
        static_cast<Counts &>(window) = Counts();
        count(*window.root, &window);
    }
}

// Field-wise sum; used for the totals per application and for the whole run.
void CoverageSummary::Counts::add(const Counts &other)
{
    elements += other.elements;
    exercisedElements += other.exercisedElements;
    neverShownElements += other.neverShownElements;
    events += other.events;
    exercisedEvents += other.exercisedEvents;
}

// One entry per application in the order its first window appears, each the sum of its windows'
// counts; an empty application name is an entry of its own.
std::vector<std::pair<QString, CoverageSummary::Counts>> CoverageSummary::applications() const
{
    std::vector<std::pair<QString, Counts>> applications;
    for (const Window &window : m_windows) {
        auto it = std::find_if(applications.begin(), applications.end(),
                               [&](const auto &entry) { return entry.first == window.application; });
        if (it == applications.end())
            it = applications.insert(applications.end(), {window.application, Counts()});
        it->second.add(window);
    }
    return applications;
}

// The sum over every window of every application.
CoverageSummary::Counts CoverageSummary::total() const
{
    Counts total;
    for (const Window &window : m_windows)
        total.add(window);
    return total;
}

// Each window carries its counts and tree, and its application only when named; the applications
// list keeps empty names as they are; totals, report paths and problems sit at the top level.
QByteArray CoverageSummary::toJson() const
{
    QJsonArray windows;
    for (const Window &window : m_windows) {
        QJsonObject object{{QStringLiteral("window"), window.key},
                           {QStringLiteral("elements"), elementsJson(window)},
                           {QStringLiteral("events"), ratio(window.exercisedEvents, window.events)},
                           {QStringLiteral("tree"), elementJson(*window.root)}};
        if (!window.application.isEmpty())
            object.insert(QStringLiteral("application"), window.application);
        windows.append(object);
    }
    QJsonArray applications;
    for (const auto &[name, counts] : this->applications()) {
        applications.append(QJsonObject{{QStringLiteral("application"), name},
                                        {QStringLiteral("elements"), elementsJson(counts)},
                                        {QStringLiteral("events"), ratio(counts.exercisedEvents, counts.events)}});
    }
    const Counts all = total();
    const QJsonObject document{{QStringLiteral("elements"), elementsJson(all)},
                               {QStringLiteral("events"), ratio(all.exercisedEvents, all.events)},
                               {QStringLiteral("applications"), applications},
                               {QStringLiteral("windows"), windows},
                               {QStringLiteral("reports"), QJsonArray::fromStringList(m_reports)},
                               {QStringLiteral("problems"), QJsonArray::fromStringList(m_problems)}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// The whole page is built in memory and returned as one byte array.
QByteArray CoverageSummary::toHtml() const
{
    QByteArray out;
    Page(&out).render(*this);
    return out;
}

} // namespace Pravik
