// The run's coverage summary: the same element from several test cases is one element whose
// usages add up, counted per window; reports that cannot be read are named, not skipped.

#include "testlib/coveragesummary.h"

#include "support/testfile.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace Pravik {
namespace {

// A coverage report with a main window holding an OK button and a label, and a Quit item
// whose usage is given.
QByteArray report(int okClicks, int quitTriggered)
{
    // The report's only varying parts are the OK button's clicked count and the Quit item's
    // triggered count. The chained arg calls fill the lowest placeholder first, so okClicks
    // becomes %1 and quitTriggered becomes %2. The label carries no coveragedata, and the Quit
    // item has two events, toggled (always 0) and triggered. The window's realname is the key the
    // summary merges windows by.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="1.0"><execution><state>
<element id="w" type="window" class="QMainWindow">
  <realname>{type='QMainWindow'}</realname>
  <superclass/><abstractProperties><visual isTopLevel="1"/><text>Main</text></abstractProperties>
  <children>
    <element id="w/ok" type="button" class="QPushButton">
      <realname>{text='OK'}</realname>
      <superclass/><abstractProperties><visual isTopLevel="0"/><text>OK</text></abstractProperties>
      <coveragedata><coverage name="clicked">%1</coverage></coveragedata>
    </element>
    <element id="w/label" type="label" class="QLabel">
      <superclass/><abstractProperties><visual isTopLevel="0"/></abstractProperties>
    </element>
    <element id="w/quit" type="menuitem" class="QAction">
      <realname>{text='Quit'}</realname>
      <superclass/><abstractProperties><visual isTopLevel="0"/></abstractProperties>
      <coveragedata><coverage name="toggled">0</coverage><coverage name="triggered">%2</coverage></coveragedata>
    </element>
  </children>
</element>
</state></execution></ui>
)")
        .arg(okClicks)
        .arg(quitTriggered)
        .toUtf8();
}

// Builds the kind of result entry that fromRun looks for in each test case: an attachment named
// "GUI Coverage Result" that points at a coverage report file.
ResultEntry attachment(const QString &file)
{
    ResultEntry entry;
    entry.type = ResultType::Attachment;
    entry.message = QStringLiteral("GUI Coverage Result");
    entry.file = file;
    return entry;
}

// The reports are traced as follows. tst_a clicks OK 2 times and tst_b clicks it once, so the
// merged OK has clicked = 3. Quit stays at 0 in both reports. tst_c points at a file that was
// never written, which must become a problem rather than being skipped.
TEST(CoverageSummary, MergesElementsOfAllTestCasesPerWindow)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("coverage_1.xml"));
    const QString second = dir.filePath(QStringLiteral("coverage_2.xml"));
    ASSERT_TRUE(Testing::writeTestFile(first, report(2, 0)));
    ASSERT_TRUE(Testing::writeTestFile(second, report(1, 0)));
    TestRunRecord run;
    // resize gives three default test cases, which are then named and given one attachment each.
    run.testCases.resize(3);
    run.testCases[0].name = QStringLiteral("tst_a");
    run.testCases[0].entries = {attachment(first)};
    run.testCases[1].name = QStringLiteral("tst_b");
    run.testCases[1].entries = {attachment(second)};
    run.testCases[2].name = QStringLiteral("tst_c");
    // gone.xml is only a path inside the temporary folder; nothing writes it, so reading it fails.
    run.testCases[2].entries = {attachment(dir.filePath(QStringLiteral("gone.xml")))};

    const CoverageSummary summary = CoverageSummary::fromRun(run);
    // Both readable reports share the key {type='QMainWindow'}, so their windows merge into one.
    ASSERT_EQ(summary.windows().size(), 1u);
    const CoverageSummary::Window &window = summary.windows().front();
    EXPECT_EQ(window.key, QStringLiteral("{type='QMainWindow'}"));
    // The tree keeps all three children in report order (OK, label, Quit), even though the label
    // counts for nothing in the totals.
    ASSERT_EQ(window.root->children.size(), 3u);
    const CoverageSummary::Element &ok = *window.root->children.at(0);
    EXPECT_EQ(ok.events.value(QStringLiteral("clicked")), 3);
    // Both test cases that clicked OK are listed in run order; tst_c added nothing because its
    // report could not be read.
    EXPECT_EQ(ok.testCases, QStringList({QStringLiteral("tst_a"), QStringLiteral("tst_b")}));
    // OK is used; Quit is not; the label has no events and counts for nothing.
    EXPECT_EQ(window.elements, 2);
    // Two counted elements, one of them exercised. The three events are OK clicked, Quit toggled
    // and Quit triggered, and only clicked is non-zero.
    EXPECT_EQ(window.exercisedElements, 1);
    EXPECT_EQ(window.events, 3);
    EXPECT_EQ(window.exercisedEvents, 1);
    // Exactly one problem is expected, and it names both the file and the test case it came from.
    ASSERT_EQ(summary.problems().size(), 1);
    EXPECT_TRUE(summary.problems().at(0).contains(QLatin1String("gone.xml of tst_c cannot be read")));

    const QJsonObject json = QJsonDocument::fromJson(summary.toJson()).object();
    // One of the two elements is exercised, which gives 50.0 percent exactly. The three events
    // with one exercised give neverExercised = 2.
    EXPECT_EQ(json.value(QStringLiteral("elements")).toObject().value(QStringLiteral("percent")).toDouble(), 50.0);
    EXPECT_EQ(json.value(QStringLiteral("events")).toObject().value(QStringLiteral("neverExercised")).toInt(), 2);
    const QByteArray html = summary.toHtml();
    // Elements are classed "never" or "used" and titled by their realname; the stream operator
    // prints the page when the check fails.
    EXPECT_TRUE(html.contains("class=\"el never\" title=\"{text='Quit'}\"")) << html.constData();
    EXPECT_TRUE(html.contains("class=\"el used\" title=\"{text='OK'}\""));
}

TEST(CoverageSummary, ARunWithoutReportsSaysHowToGetThem)
{
    // With no test cases there are no reports, so there are no windows, and the page tells how to
    // produce reports instead.
    const CoverageSummary summary = CoverageSummary::fromRun(TestRunRecord());
    EXPECT_TRUE(summary.windows().empty());
    EXPECT_TRUE(summary.toHtml().contains("run the tests with --enable-ui-coverage"));
}

TEST(CoverageSummary, AFileThatIsNoReportIsAProblem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("coverage_1.xml"));
    ASSERT_TRUE(Testing::writeTestFile(path, "<html><body/></html>"));
    // addReport is called directly on an empty summary. A well-formed file that is not a coverage
    // report must make it return false and fill the error.
    CoverageSummary summary;
    QString error;
    EXPECT_FALSE(summary.addReport(path, QStringLiteral("tst_a"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("is not valid"))) << qPrintable(error);
}

// A window of application with four buttons: one used, one shown and not used, one never
// shown, one used by a script though never shown; its title and one label are rich text.
QByteArray applicationReport(const QString &application, const QString &title)
{
    // The single multi-argument arg replaces %1 and %2 in one pass. The title appears in the
    // realname and in rich text inside the window's text. The XML entities decode to markup, and
    // &amp;amp; becomes &amp; in the rich text. The idle button's text holds a script tag and
    // italic markup. The hidden button has shown="0" and no use. The scripted button has shown="0"
    // but two clicks.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="1.0" application="%1"><execution><state>
<element id="w" type="window" class="QMainWindow">
  <realname>{type='QMainWindow' title='%2'}</realname>
  <superclass/><abstractProperties><visual isTopLevel="1"/><text>&lt;b&gt;%2&lt;/b&gt; &amp;amp; more</text></abstractProperties>
  <children>
    <element id="w/used" type="button" class="QPushButton"><superclass/><abstractProperties><visual isTopLevel="0"/></abstractProperties>
      <coveragedata><coverage name="clicked">1</coverage></coveragedata></element>
    <element id="w/idle" type="button" class="QPushButton"><superclass/><abstractProperties><visual isTopLevel="0"/>
      <text>&lt;script&gt;alert(1)&lt;/script&gt;&lt;i&gt;Idle&lt;/i&gt;</text></abstractProperties>
      <coveragedata><coverage name="clicked">0</coverage></coveragedata></element>
    <element id="w/hidden" type="button" class="QPushButton"><superclass/><abstractProperties><visual isTopLevel="0" shown="0"/></abstractProperties>
      <coveragedata><coverage name="clicked">0</coverage></coveragedata></element>
    <element id="w/scripted" type="button" class="QPushButton"><superclass/><abstractProperties><visual isTopLevel="0" shown="0"/></abstractProperties>
      <coveragedata><coverage name="clicked">2</coverage></coveragedata></element>
  </children>
</element>
</state></execution></ui>
)")
        .arg(application, title)
        .toUtf8();
}

// The two reports have the same realname but different application attributes, so they must stay
// two windows. For each application there are 4 elements: 2 exercised (used and scripted), 1 never
// shown (hidden, because scripted counts as used), and 1 shown but unused (idle). Across both
// applications the total is 8.
TEST(CoverageSummary, TotalsPerApplicationAndWindowWithNeverShownApart)
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("coverage_1.xml"));
    const QString editor = dir.filePath(QStringLiteral("coverage_2.xml"));
    ASSERT_TRUE(Testing::writeTestFile(book, applicationReport(QStringLiteral("addressbook"), QStringLiteral("Book"))));
    // The same window name in another application is another window.
    ASSERT_TRUE(Testing::writeTestFile(editor, applicationReport(QStringLiteral("editor"), QStringLiteral("Book"))));
    TestRunRecord run;
    run.testCases.resize(1);
    run.testCases[0].name = QStringLiteral("tst_a");
    run.testCases[0].entries = {attachment(book), attachment(editor)};
    const CoverageSummary summary = CoverageSummary::fromRun(run);

    ASSERT_EQ(summary.windows().size(), 2u);
    const auto applications = summary.applications();
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_EQ(applications[0].first, QStringLiteral("addressbook"));
    const CoverageSummary::Counts &counts = applications[0].second;
    EXPECT_EQ(counts.elements, 4);
    EXPECT_EQ(counts.exercisedElements, 2);
    EXPECT_EQ(counts.neverShownElements, 1);
    EXPECT_EQ(counts.unusedShownElements(), 1);
    EXPECT_EQ(summary.total().elements, 8);

    const QJsonObject json = QJsonDocument::fromJson(summary.toJson()).object();
    // The never-shown count is 1 for each application, so the run-wide total is 2.
    EXPECT_EQ(json.value(QStringLiteral("elements")).toObject().value(QStringLiteral("neverShown")).toInt(), 2);
    EXPECT_EQ(json.value(QStringLiteral("applications")).toArray().size(), 2);
    // The windows are listed in the order their reports were attached, so the editor's window is
    // second.
    EXPECT_EQ(json.value(QStringLiteral("windows")).toArray().at(1).toObject().value(QStringLiteral("application")).toString(),
              QStringLiteral("editor"));

    const QString html = QString::fromUtf8(summary.toHtml());
    // Each window's row links to its tree.
    for (const char *id : {"w-1", "w-2"}) {
        // Window anchors are numbered from 1 in list order, and each summary row links to the
        // section with the same id.
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"#%1\">").arg(QLatin1String(id)))) << id;
        EXPECT_TRUE(html.contains(QStringLiteral("<section class=\"window\" id=\"%1\">").arg(QLatin1String(id)))) << id;
    }
    // Rich text labels read as they do on the screen; nothing of their markup survives.
    EXPECT_TRUE(html.contains(QStringLiteral("Book &amp; more"))) << qPrintable(html);
    // Only the idle button's visible words remain, quoted; the script tag's content is dropped
    // entirely.
    EXPECT_TRUE(html.contains(QStringLiteral("&quot;Idle&quot; "))) << qPrintable(html);
    EXPECT_FALSE(html.contains(QStringLiteral("alert")));
    EXPECT_FALSE(html.contains(QStringLiteral("&lt;b>")));
    // Elements without a realname are titled by their id. A never-shown element is "unseen" unless
    // it was used, as the scripted one was.
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"el unseen\" title=\"w/hidden\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"el used\" title=\"w/scripted\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"el never\" title=\"w/idle\"")));
}

} // namespace
} // namespace Pravik
