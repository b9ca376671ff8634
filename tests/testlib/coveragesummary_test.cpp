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

ResultEntry attachment(const QString &file)
{
    ResultEntry entry;
    entry.type = ResultType::Attachment;
    entry.message = QStringLiteral("GUI Coverage Result");
    entry.file = file;
    return entry;
}

TEST(CoverageSummary, MergesElementsOfAllTestCasesPerWindow)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("coverage_1.xml"));
    const QString second = dir.filePath(QStringLiteral("coverage_2.xml"));
    ASSERT_TRUE(Testing::writeTestFile(first, report(2, 0)));
    ASSERT_TRUE(Testing::writeTestFile(second, report(1, 0)));
    TestRunRecord run;
    run.testCases.resize(3);
    run.testCases[0].name = QStringLiteral("tst_a");
    run.testCases[0].entries = {attachment(first)};
    run.testCases[1].name = QStringLiteral("tst_b");
    run.testCases[1].entries = {attachment(second)};
    run.testCases[2].name = QStringLiteral("tst_c");
    run.testCases[2].entries = {attachment(dir.filePath(QStringLiteral("gone.xml")))};

    const CoverageSummary summary = CoverageSummary::fromRun(run);
    ASSERT_EQ(summary.windows().size(), 1u);
    const CoverageSummary::Window &window = summary.windows().front();
    EXPECT_EQ(window.key, QStringLiteral("{type='QMainWindow'}"));
    ASSERT_EQ(window.root->children.size(), 3u);
    const CoverageSummary::Element &ok = *window.root->children.at(0);
    EXPECT_EQ(ok.events.value(QStringLiteral("clicked")), 3);
    EXPECT_EQ(ok.testCases, QStringList({QStringLiteral("tst_a"), QStringLiteral("tst_b")}));
    // OK is used; Quit is not; the label has no events and counts for nothing.
    EXPECT_EQ(window.elements, 2);
    EXPECT_EQ(window.exercisedElements, 1);
    EXPECT_EQ(window.events, 3);
    EXPECT_EQ(window.exercisedEvents, 1);
    ASSERT_EQ(summary.problems().size(), 1);
    EXPECT_TRUE(summary.problems().at(0).contains(QLatin1String("gone.xml of tst_c cannot be read")));

    const QJsonObject json = QJsonDocument::fromJson(summary.toJson()).object();
    EXPECT_EQ(json.value(QStringLiteral("elements")).toObject().value(QStringLiteral("percent")).toDouble(), 50.0);
    EXPECT_EQ(json.value(QStringLiteral("events")).toObject().value(QStringLiteral("neverExercised")).toInt(), 2);
    const QByteArray html = summary.toHtml();
    EXPECT_TRUE(html.contains("class=\"el never\" title=\"{text='Quit'}\"")) << html.constData();
    EXPECT_TRUE(html.contains("class=\"el used\" title=\"{text='OK'}\""));
}

TEST(CoverageSummary, ARunWithoutReportsSaysHowToGetThem)
{
    const CoverageSummary summary = CoverageSummary::fromRun(TestRunRecord());
    EXPECT_TRUE(summary.windows().empty());
    EXPECT_TRUE(summary.toHtml().contains("run the tests with --enable-ui-coverage"));
}

TEST(CoverageSummary, AFileThatIsNoReportIsAProblem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("coverage_1.xml"));
    ASSERT_TRUE(Testing::writeTestFile(path, "<html><body/></html>"));
    CoverageSummary summary;
    QString error;
    EXPECT_FALSE(summary.addReport(path, QStringLiteral("tst_a"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("is not valid"))) << qPrintable(error);
}

} // namespace
} // namespace Pravik
