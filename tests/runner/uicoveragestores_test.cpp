// The rules by which coverage records of AUTs build the runner's element stores, merge them
// when an application comes back, and export them.

#include "runner/uicoveragestores.h"
#include "shared/uiabstraction/elementstore.h"
#include "shared/uiabstraction/recordwriter.h"
#include "shared/uiabstraction/uielement.h"

#include "support/messagecapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace Pravik {
namespace {

using namespace UIAbstraction;
using Testing::logged;
using Testing::logText;
using Testing::MessageCapture;

// One coverage record as an application sends it: the sender's id, the record type and the
// serialized payload.
struct Record
{
    int appId;
    StreamType type;
    QByteArray data;
};

// Prefix of every warning logged for a dropped record.
const QString W = QStringLiteral("Runner::uiCoverageDataReceived: ");

// Serializes an ElementAdded record for a QWidget with the given id, carrying the given direct
// children nested inside it.
QByteArray element(const QString &id, const QStringList &nested = {})
{
    UIElement e(id);
    e.className = QStringLiteral("QWidget");
    for (const QString &child : nested)
        e.appendChild(new UIElement(child));
    return RecordWriter::elementAdded(e);
}

// The record builders default to application 1, whose store the rule table inspects.
Record added(const QString &id, int appId = 1)
{
    return {appId, StreamType::ElementAdded, element(id)};
}

Record child(const QString &parent, const QString &childId)
{
    return {1, StreamType::ChildAdded, RecordWriter::childAdded(parent, childId)};
}

Record event(const QString &id, const QString &name, int appId = 1)
{
    return {appId, StreamType::EventRegistered, RecordWriter::eventRegistered(id, UIEvent(name))};
}

Record used(const QString &id, const QString &name, int usage, int appId = 1)
{
    return {appId, StreamType::CoverageChanged, RecordWriter::coverageChanged(id, UIEvent(name), usage)};
}

Record shown(const QString &id, bool on)
{
    return {1, StreamType::ShownChanged, RecordWriter::shownChanged(id, on)};
}

// A store as text: listed roots with their children in parentheses and registered events in
// braces, e.g. "a{clicked=2}(b)"; "+shown" or "-shown" when the application said.
QString describe(const UIElement &e)
{
    QString text = e.id();
    if (e.everShown)
        text += *e.everShown ? QStringLiteral("+shown") : QStringLiteral("-shown");
    // isNull rather than isEmpty: a text set to empty shows as "", while a text never set shows
    // nothing.
    if (!e.text().isNull())
        text += QLatin1Char('"') + e.text() + QLatin1Char('"');
    if (!e.usage().isEmpty()) {
        QStringList entries;
        for (auto it = e.usage().constBegin(); it != e.usage().constEnd(); ++it)
            entries << it.key().name() + QLatin1Char('=') + QString::number(it.value());
        text += QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    if (!e.children().isEmpty()) {
        QStringList children;
        for (const UIElement *c : e.children())
            children << describe(*c);
        text += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return text;
}

QString describe(const ElementStore *store)
{
    if (!store)
        return QStringLiteral("<none>");
    QStringList roots;
    for (const UIElement *root : store->roots())
        roots << describe(*root);
    return roots.join(QLatin1Char(' '));
}

// One row of the rule table. caps defaults to a default-constructed Caps.
struct RuleCase
{
    const char *name;
    std::vector<Record> records;
    // The last record's warning, exactly; empty when none is expected.
    QString warning;
    // Application 1's store afterwards.
    QString store;
    UiCoverageStores::Caps caps = {};
};

class StoreRules : public testing::TestWithParam<RuleCase>
{
};

TEST_P(StoreRules, ApplyOrDropTheRecord)
{
    const RuleCase &c = GetParam();
    UiCoverageStores stores(c.caps);
    MessageCapture capture;
    // All records but the last build up the state. Their warnings are cleared afterwards, so only
    // the last record's warning is checked.
    for (size_t i = 0; i + 1 < c.records.size(); ++i)
        stores.receive(c.records[i].appId, c.records[i].type, c.records[i].data);
    Testing::clearLog();
    const Record &last = c.records.back();
    stores.receive(last.appId, last.type, last.data);
    // When no warning is expected, nothing at all may be logged.
    if (c.warning.isEmpty())
        EXPECT_TRUE(logText().isEmpty()) << qPrintable(logText());
    else
        EXPECT_TRUE(logged(c.warning)) << qPrintable(logText());
    // Only application 1's store is compared, whatever the other records did.
    EXPECT_EQ(describe(stores.store(1)), c.store);
}

// Caps with room for the given number of elements and bytes of records.
UiCoverageStores::Caps capped(int elements, qint64 bytes)
{
    UiCoverageStores::Caps caps;
    caps.maxElements = elements;
    caps.maxBytes = bytes;
    return caps;
}

std::vector<RuleCase> ruleCases()
{
    // Room for one element and one event registration.
    const qint64 roomForOneEvent = added("a").data.size() + event("a", "clicked").data.size();
    // Duplicates, unknown parents and loops are refused with a warning and leave the store as it
    // was. Registering an event again keeps its count, while a coverage record sets the sent
    // count, even a lower one. With a cap of 3 and "a" stored, w with x and y makes three elements
    // where only two fit. roomForOneEvent fits a's element plus one registration, so the second
    // registration is dropped, yet coverage of the registered event still counts.
    std::vector<RuleCase> cases = {
        {"ElementWithNestedChildren", {{1, StreamType::ElementAdded, element("w", {"a", "b"})}}, {}, "w(a,b)"},
        {"ElementAlreadyKnown", {added("a"), added("a")}, W + "Received element which is already known, ignored", "a"},
        {"ElementIdDiffersFromTheIdInFront",
         {{1, StreamType::ElementAdded, RecordWriter::childAdded("x", "y").left(10) + element("a").mid(10)}},
         W + "The element ID does not match the element",
         ""},
        {"ChildAppended", {added("w"), added("a"), child("w", "a")}, {}, "w(a)"},
        {"ChildOfUnknownParent", {added("a"), child("w", "a")}, W + "Received child for unknown element, ignored", "a"},
        {"ChildThatArrivedOnlyNested",
         {{1, StreamType::ElementAdded, element("w", {"a"})}, added("v"), child("v", "a")},
         W + "Received unknown child element",
         "w(a) v"},
        {"ChildAddedTwice", {added("w"), added("a"), child("w", "a"), child("w", "a")},
         W + "Child element was already added to parent", "w(a)"},
        {"ChildWithAnotherParent", {added("w"), added("v"), added("a"), child("w", "a"), child("v", "a")},
         W + "Child element already has a different parent", "w(a) v"},
        {"ChildThatIsItsOwnParent", {added("a"), child("a", "a")},
         W + "Child element is the parent or one of its ancestors, ignored", "a"},
        {"ChildThatIsAnAncestor", {added("w"), added("a"), child("w", "a"), child("a", "w")},
         W + "Child element is the parent or one of its ancestors, ignored", "w(a)"},
        {"EventRegisteredWithUsageZero", {added("a"), event("a", "clicked")}, {}, "a{clicked=0}"},
        {"EventRegisteredAgainKeepsItsUsage", {added("a"), event("a", "clicked"), used("a", "clicked", 3), event("a", "clicked")},
         {}, "a{clicked=3}"},
        {"CoverageLoweredIsStored", {added("a"), event("a", "clicked"), used("a", "clicked", 3), used("a", "clicked", 1)},
         {}, "a{clicked=1}"},
        {"CoverageOfAnUnregisteredEvent", {added("a"), used("a", "typed", 2)},
         "Unregistered event occured on { standardType='unknown', concreteType='QWidget', text='' }: 'typed'",
         "a{typed=2}"},
        {"TextChanged", {added("a"), {1, StreamType::TextChanged, RecordWriter::textChanged("a", "Save")}}, {}, "a\"Save\""},
        {"NotShownYet", {added("a"), shown("a", false)}, {}, "a-shown"},
        {"ShownOnceStaysShown", {added("a"), shown("a", false), shown("a", true), shown("a", false)}, {}, "a+shown"},
        {"UnsupportedType", {added("a"), {1, StreamType(13), RecordWriter::textChanged("a", "x")}},
         W + "Unsupported UIAbstraction::StreamType 13 -- Wrong version?", "a"},
        {"PayloadWithoutAnId", {{1, StreamType::TextChanged, QByteArray("\xff\xff", 2)}},
         W + "Malformed record of UIAbstraction::StreamType 7, ignored: the record ends early or is malformed", ""},
        {"ChangeWithoutItsValue", {added("a"), {1, StreamType::TextChanged, RecordWriter::textChanged("a", "x").left(8)}},
         W + "Malformed record of UIAbstraction::StreamType 7, ignored: the record ends early or is malformed", "a"},
        {"ElementCapReached", {added("a"), added("b"), added("c")},
         W + "The UI coverage store of application 1 holds its limit of 2 elements, element ignored", "a b",
         capped(2, 1 << 20)},
        {"NestedElementsCountAgainstTheCap", {added("a"), {1, StreamType::ElementAdded, element("w", {"x", "y"})}},
         W + "Malformed record of UIAbstraction::StreamType 1, ignored: the record holds more than 2 elements", "a",
         capped(3, 1 << 20)},
        {"ByteCapReached", {added("a"), event("a", "clicked"), event("a", "toggled")},
         W + QStringLiteral("The UI coverage store of application 1 holds its limit of %1 bytes of records, record "
                            "ignored")
                 .arg(roomForOneEvent),
         "a{clicked=0}", capped(100, roomForOneEvent)},
        {"ByteCapLeavesCountingOfKnownEvents", {added("a"), event("a", "clicked"), used("a", "clicked", 9)}, {},
         "a{clicked=9}", capped(100, roomForOneEvent)},
    };
    // Every change record names a listed element; each says which record it dropped.
    const std::vector<std::pair<Record, const char *>> unknown = {
        {event("z", "clicked"), "EventRegistered"},
        {{1, StreamType::GeometryChanged, RecordWriter::geometryChanged("z", {})}, "GeometryChanged"},
        {{1, StreamType::ImageChanged, RecordWriter::imageChanged("z", {})}, "imageChanged"},
        {{1, StreamType::StandardTypeChanged, RecordWriter::standardTypeChanged("z", {})}, "StandardTypeChanged"},
        {{1, StreamType::TextChanged, RecordWriter::textChanged("z", {})}, "TextChanged"},
        {{1, StreamType::NodeTransparencyChanged, RecordWriter::nodeTransparencyChanged("z", true)}, "NodeTransparencyChanged"},
        {{1, StreamType::SubgraphTransparencyChanged, RecordWriter::subgraphTransparencyChanged("z", true)},
         "SubgraphTransparencyChanged"},
        {{1, StreamType::NodeWindowTypeChanged, RecordWriter::nodeWindowTypeChanged("z", true)}, "NodeWindowTypeChanged"},
        {used("z", "clicked", 1), "CoverageChanged"},
        {shown("z", true), "ShownChanged"},
    };
    // static so the names outlive this function, because each case keeps only a const char * into
    // them. reserve stops push_back from reallocating and moving strings whose pointers earlier
    // cases already hold.
    static std::vector<std::string> names;
    names.reserve(unknown.size());
    // Each change record for the unknown element z is dropped with a warning naming its type, and
    // the store keeps only a.
    for (const auto &[record, what] : unknown) {
        names.push_back(std::string(what) + "ForUnknownElement");
        cases.push_back({names.back().c_str(), {added("a"), record},
                         W + QStringLiteral("Received %1 for unknown element").arg(QLatin1String(what)), "a"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Records, StoreRules, testing::ValuesIn(ruleCases()),
                         [](const testing::TestParamInfo<RuleCase> &row) { return std::string(row.param.name); });

TEST(UiCoverageStoresMerge, AnApplicationThatComesBackAccumulatesInItsEarlierStore)
{
    UiCoverageStores stores;
    MessageCapture capture;
    // Application 2 first sends dialog, then main, which application 1 already holds. That merges
    // 2 into 1's store, and 2's coverage of main then replaces the count 1 with 2.
    for (const Record &r : {added("main", 1), event("main", "clicked", 1), used("main", "clicked", 1, 1),
                            added("dialog", 2), added("main", 2), used("main", "clicked", 2, 2)})
        stores.receive(r.appId, r.type, r.data);
    // The repeated main is still reported, as for any known element.
    EXPECT_TRUE(logged(W + "Received element which is already known, ignored"));
    EXPECT_EQ(stores.store(1), stores.store(2));
    EXPECT_EQ(describe(stores.store(2)), QStringLiteral("main{clicked=2} dialog"));

    QTemporaryDir dir;
    // The merged store is exported once, under the id of the application that held it first, and
    // exporting empties the stores.
    const QList<UiCoverageStores::ExportResult> results = stores.exportAll(dir.path());
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).filePath, QDir(dir.path()).absoluteFilePath(QStringLiteral("coverage_1.xml")));
    EXPECT_TRUE(results.at(0).error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(results.at(0).filePath));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("coverage_2.xml"))));
    EXPECT_TRUE(stores.isEmpty());
}

TEST(UiCoverageStoresMerge, EveryIdOfAMergedStoreMovesAlong)
{
    UiCoverageStores stores;
    MessageCapture capture;
    // 2 and 3 share a store before 3 sends an element that only 1 knows.
    for (const Record &r : {added("a", 1), added("b", 2), added("b", 3), added("a", 3)})
        stores.receive(r.appId, r.type, r.data);
    // 3 shared b with 2 and now shares a with 1, so 2 and 3 both resolve to 1's store, which holds
    // a and b once each.
    EXPECT_EQ(stores.store(2), stores.store(1));
    EXPECT_EQ(stores.store(3), stores.store(1));
    EXPECT_EQ(describe(stores.store(1)), QStringLiteral("a b"));
    QTemporaryDir dir;
    EXPECT_EQ(stores.exportAll(dir.path()).size(), 1);
    EXPECT_TRUE(stores.isEmpty());
}

TEST(UiCoverageStoresExport, AStoreThatCannotBeWrittenStaysForTheNextExport)
{
    UiCoverageStores stores;
    stores.receive(4, StreamType::ElementAdded, element("a"));
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone"));
    // Exporting into a directory that does not exist fails, and the error names the file it tried.
    const UiCoverageStores::ExportResult failed = stores.exportStore(4, missing);
    EXPECT_TRUE(failed.error.startsWith(QStringLiteral("Failed to open file '%1/coverage_4.xml': ").arg(missing)))
        << qPrintable(failed.error);
    // The store that could not be written is kept.
    ASSERT_TRUE(stores.store(4));
    const UiCoverageStores::ExportResult written = stores.exportStore(4, dir.path());
    EXPECT_TRUE(written.error.isEmpty());
    QFile report(written.filePath);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("<element id=\"a\" class=\"QWidget\">"));
    // After a successful export the store is gone, and exporting it again answers appId -1.
    EXPECT_EQ(stores.exportStore(4, dir.path()).appId, -1);
}

TEST(UiCoverageStoresExport, TheReportNamesItsApplicationAndWhatWasNeverShown)
{
    UiCoverageStores stores;
    // The name set for application 1 becomes the application attribute of the report's root
    // element.
    stores.setApplicationName(1, QStringLiteral("addressbook"));
    for (const Record &r : {added("a"), added("b"), shown("b", false)})
        stores.receive(r.appId, r.type, r.data);
    QTemporaryDir dir;
    const UiCoverageStores::ExportResult written = stores.exportStore(1, dir.path());
    QFile report(written.filePath);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray xml = report.readAll();
    EXPECT_TRUE(xml.contains("<ui version=\"1.0\" application=\"addressbook\">")) << xml.constData();
    // Only what the application said is written: "a" has no "shown" attribute.
    EXPECT_EQ(xml.count("shown=\"0\""), 1) << xml.constData();
    EXPECT_EQ(xml.count("shown="), 1);
}

} // namespace
} // namespace Pravik
