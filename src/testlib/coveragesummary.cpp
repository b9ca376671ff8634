#include "testlib/coveragesummary.h"

#include "shared/coveragexml.h"
#include "testlib/reporttext.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>

#include <functional>

namespace Pravik {

namespace {

const QString s_attachment = QStringLiteral("GUI Coverage Result");
// Elements of a report that sit in no window.
const QString s_noWindow = QStringLiteral("(no window)");

// An element is the same in every report when its real name is, or its id when it has none.
QString keyOf(const CoverageElement &element)
{
    return element.realName.isEmpty() ? element.id : element.realName;
}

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
}

void count(const CoverageSummary::Element &element, CoverageSummary::Window *window)
{
    if (element.hasEvents()) {
        ++window->elements;
        window->exercisedElements += element.exercised() ? 1 : 0;
        for (int usage : element.events) {
            ++window->events;
            window->exercisedEvents += usage > 0 ? 1 : 0;
        }
    }
    for (const auto &child : element.children)
        count(*child, window);
}

QString percentText(int part, int whole)
{
    return QString::number(CoverageSummary::percent(part, whole), 'f', 1) + QLatin1Char('%');
}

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
    return QJsonObject{{QStringLiteral("total"), whole},
                       {QStringLiteral("exercised"), part},
                       {QStringLiteral("neverExercised"), whole - part},
                       {QStringLiteral("percent"), CoverageSummary::percent(part, whole)}};
}

// No '<', '>' or '&' in here: the page is written as XML, which would escape them.
const char s_style[] = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; }
h2 { font-size: 1.15em; margin: 1.2em 0 0.3em 0; }
table.summary { border-collapse: collapse; margin-bottom: 1em; }
table.summary th, table.summary td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.bar { display: inline-block; width: 8em; height: 0.7em; background: #f3c5c5; vertical-align: middle; }
.bar span { display: block; height: 100%; background: #2a8a2a; }
ul.tree { list-style: none; padding-left: 1.2em; margin: 0.1em 0; }
ul.tree li { margin: 0.1em 0; }
details summary { cursor: pointer; }
.el { padding: 0.05em 0.4em; border-radius: 0.25em; position: relative; }
.el .cls { color: #666; font-family: monospace; font-size: 0.85em; }
.el .type { font-weight: bold; }
.el .ev { font-family: monospace; font-size: 0.85em; margin-left: 0.4em; }
.el .ev.zero { color: #c62828; }
.el .ev.used { color: #2a8a2a; }
.el.never { background: #fde0e0; border-left: 4px solid #c62828; }
.el.used { background: #e3f4e3; border-left: 4px solid #2a8a2a; }
.el .pic { display: none; position: absolute; left: 2em; top: 1.4em; z-index: 10; background: #fff; border: 1px solid #888; padding: 2px; }
.el:hover .pic { display: block; }
p.problem { color: #7b1fa2; }
)";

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

    QXmlStreamWriter m_xml;
};

void Page::label(const CoverageSummary::Element &element)
{
    open(QStringLiteral("span"),
         QStringLiteral("el ") + (!element.hasEvents() ? QStringLiteral("passive")
                                  : element.exercised() ? QStringLiteral("used")
                                                        : QStringLiteral("never")));
    m_xml.writeAttribute(QStringLiteral("title"), ReportText::xmlSafe(element.key));
    if (!element.standardType.isEmpty())
        text(QStringLiteral("span"), element.standardType + QLatin1Char(' '), QStringLiteral("type"));
    if (!element.text.isEmpty())
        text(QStringLiteral("span"), QLatin1Char('"') + element.text + QStringLiteral("\" "));
    text(QStringLiteral("span"), element.className, QStringLiteral("cls"));
    for (auto it = element.events.constBegin(); it != element.events.constEnd(); ++it)
        text(QStringLiteral("span"), QStringLiteral("%1 %2").arg(it.key()).arg(it.value()),
             it.value() > 0 ? QStringLiteral("ev used") : QStringLiteral("ev zero"));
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

void Page::render(const CoverageSummary &summary)
{
    m_xml.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    open(QStringLiteral("html"));
    open(QStringLiteral("head"));
    m_xml.writeEmptyElement(QStringLiteral("meta"));
    m_xml.writeAttribute(QStringLiteral("charset"), QStringLiteral("utf-8"));
    text(QStringLiteral("title"), QStringLiteral("GUI coverage"));
    text(QStringLiteral("style"), QString::fromLatin1(s_style));
    close();
    open(QStringLiteral("body"));
    text(QStringLiteral("h1"), QStringLiteral("GUI coverage"));
    if (summary.windows().empty())
        text(QStringLiteral("p"), QStringLiteral("No coverage reports: run the tests with --enable-ui-coverage."));
    for (const QString &problem : summary.problems())
        text(QStringLiteral("p"), problem, QStringLiteral("problem"));
    if (!summary.windows().empty()) {
        open(QStringLiteral("table"), QStringLiteral("summary"));
        open(QStringLiteral("tr"));
        for (const char *heading : {"Window", "Elements exercised", "", "Never exercised", "Events exercised", ""})
            text(QStringLiteral("th"), QLatin1String(heading));
        close();
        for (const CoverageSummary::Window &window : summary.windows()) {
            open(QStringLiteral("tr"));
            text(QStringLiteral("td"), window.key);
            ratioCells(window.exercisedElements, window.elements);
            text(QStringLiteral("td"), QString::number(window.elements - window.exercisedElements), QStringLiteral("num"));
            ratioCells(window.exercisedEvents, window.events);
            close();
        }
        close();
    }
    for (const CoverageSummary::Window &window : summary.windows()) {
        open(QStringLiteral("section"), QStringLiteral("window"));
        text(QStringLiteral("h2"), QStringLiteral("%1: %2 of elements exercised")
                                       .arg(window.key, percentText(window.exercisedElements, window.elements)));
        open(QStringLiteral("ul"), QStringLiteral("tree"));
        element(*window.root);
        close();
        close();
    }
    if (!summary.reports().isEmpty()) {
        text(QStringLiteral("h2"), QStringLiteral("Coverage reports"));
        open(QStringLiteral("ul"));
        for (const QString &report : summary.reports())
            text(QStringLiteral("li"), report);
        close();
    }
    close();
    close();
    m_xml.writeEndDocument();
}

} // namespace

bool CoverageSummary::Element::exercised() const
{
    for (int usage : events) {
        if (usage > 0)
            return true;
    }
    return false;
}

double CoverageSummary::percent(int part, int whole)
{
    if (whole <= 0)
        return 100.0;
    return qRound(1000.0 * part / whole) / 10.0;
}

CoverageSummary CoverageSummary::fromRun(const TestRunRecord &run)
{
    CoverageSummary summary;
    for (const TestCaseRecord &testCase : run.testCases) {
        for (const ResultEntry &entry : testCase.entries) {
            if (entry.type != ResultType::Attachment || entry.message != s_attachment)
                continue;
            QString error;
            if (!summary.addReport(entry.file, testCase.name, &error))
                summary.m_problems << error;
        }
    }
    summary.finish();
    return summary;
}

bool CoverageSummary::addReport(const QString &path, const QString &testCase, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The coverage report %1 of %2 cannot be read: %3").arg(path, testCase, file.errorString());
        return false;
    }
    FunctionCallResult<std::vector<CoverageElement>> read = CoverageXml::read(&file);
    if (read.failed()) {
        *error = QStringLiteral("The coverage report %1 of %2 is not valid: %3").arg(path, testCase, read.errorText());
        return false;
    }
    const std::vector<CoverageElement> roots = read.takeValue();
    m_reports << path;

    // The windows' indexes by element key, so that an element lands on itself whichever
    // report it comes from and wherever in the tree it was found.
    QHash<QString, QHash<QString, Element *>> indexes;
    for (Window &window : m_windows) {
        std::vector<Element *> stack{window.root.get()};
        while (!stack.empty()) {
            Element *element = stack.back();
            stack.pop_back();
            indexes[window.key].insert(element->key, element);
            for (const auto &child : element->children)
                stack.push_back(child.get());
        }
    }
    const auto windowFor = [&](const QString &key) -> Window & {
        for (Window &window : m_windows) {
            if (window.key == key)
                return window;
        }
        Window window;
        window.key = key;
        window.root = std::make_unique<Element>();
        window.root->key = key;
        indexes[key].insert(key, window.root.get());
        m_windows.push_back(std::move(window));
        return m_windows.back();
    };
    std::function<void(const CoverageElement &, const QString &, Element *)> merge =
        [&](const CoverageElement &parsed, const QString &windowKey, Element *parent) {
            QString window = windowKey;
            Element *target = nullptr;
            if (parsed.isWindowNode || !parent) {
                window = parsed.isWindowNode ? keyOf(parsed) : s_noWindow;
                target = windowFor(window).root.get();
                if (!parsed.isWindowNode) {
                    // A loose element: it hangs below the window of loose elements.
                    parent = target;
                    target = nullptr;
                }
            }
            if (!target) {
                QHash<QString, Element *> &index = indexes[window];
                target = index.value(keyOf(parsed));
                if (!target) {
                    auto element = std::make_unique<Element>();
                    element->key = keyOf(parsed);
                    target = element.get();
                    parent->children.push_back(std::move(element));
                    index.insert(target->key, target);
                }
            }
            mergeFields(target, parsed, testCase);
            for (const CoverageElement &child : parsed.children)
                merge(child, window, target);
        };
    for (const CoverageElement &root : roots)
        merge(root, QString(), nullptr);
    return true;
}

void CoverageSummary::finish()
{
    for (Window &window : m_windows) {
        window.elements = window.exercisedElements = window.events = window.exercisedEvents = 0;
        count(*window.root, &window);
    }
}

QByteArray CoverageSummary::toJson() const
{
    QJsonArray windows;
    int elements = 0, exercisedElements = 0, events = 0, exercisedEvents = 0;
    for (const Window &window : m_windows) {
        windows.append(QJsonObject{{QStringLiteral("window"), window.key},
                                   {QStringLiteral("elements"), ratio(window.exercisedElements, window.elements)},
                                   {QStringLiteral("events"), ratio(window.exercisedEvents, window.events)},
                                   {QStringLiteral("tree"), elementJson(*window.root)}});
        elements += window.elements;
        exercisedElements += window.exercisedElements;
        events += window.events;
        exercisedEvents += window.exercisedEvents;
    }
    const QJsonObject document{{QStringLiteral("elements"), ratio(exercisedElements, elements)},
                               {QStringLiteral("events"), ratio(exercisedEvents, events)},
                               {QStringLiteral("windows"), windows},
                               {QStringLiteral("reports"), QJsonArray::fromStringList(m_reports)},
                               {QStringLiteral("problems"), QJsonArray::fromStringList(m_problems)}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QByteArray CoverageSummary::toHtml() const
{
    QByteArray out;
    Page(&out).render(*this);
    return out;
}

} // namespace Pravik
