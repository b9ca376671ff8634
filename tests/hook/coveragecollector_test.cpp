// What the hook tells the runner about the interface: elements once each, with their kinds
// and events, and a count per event however the event came about.

#include "hook/coveragecollector.h"
#include "shared/uiabstraction/recordreader.h"
#include "shared/uiabstraction/streamtype.h"
#include "shared/uiabstraction/uielement.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace Pravik {
namespace {

using UIAbstraction::RecordReader;
using UIAbstraction::StreamType;
using UIAbstraction::UIElement;
using UIAbstraction::UIEvent;

// A record the collector sent, kept in the order it was sent.
struct Sent
{
    StreamType type;
    QByteArray payload;
};

class CoverageCollectorTest : public ::testing::Test
{
protected:
    // The collector's callback appends each record to m_sent. The window gets a File menu holding
    // Open, a separator and Quit, plus a Go button as its central widget, and is shown so that
    // elements have a valid geometry.
    CoverageCollectorTest()
        : m_collector([this](int type, const QByteArray &payload) { m_sent.push_back({StreamType(type), payload}); })
    {
        m_window.setObjectName(QStringLiteral("main"));
        QMenu *file = m_window.menuBar()->addMenu(QStringLiteral("File"));
        file->setObjectName(QStringLiteral("fileMenu"));
        m_open = file->addAction(QStringLiteral("Open"));
        m_open->setObjectName(QStringLiteral("openAction"));
        file->addSeparator();
        file->addAction(QStringLiteral("Quit"));
        // The button has no parent until setCentralWidget gives it to the window, which then
        // deletes it.
        m_go = new QPushButton(QStringLiteral("Go"));
        m_go->setObjectName(QStringLiteral("go"));
        m_window.setCentralWidget(m_go);
        m_window.show();
    }

    // Every element record sent so far, read back.
    std::vector<std::unique_ptr<UIElement>> elements() const
    {
        std::vector<std::unique_ptr<UIElement>> result;
        for (const Sent &sent : m_sent) {
            // Only ElementAdded records carry an element.
            if (sent.type != StreamType::ElementAdded)
                continue;
            RecordReader reader(sent.payload);
            QString id;
            // Each payload starts with an id string, which has to be read past before the element.
            EXPECT_TRUE(reader.read(&id));
            result.push_back(reader.readElement());
            // A null element means the payload did not parse; the reader's error says why.
            EXPECT_TRUE(result.back()) << qPrintable(reader.error());
        }
        return result;
    }

    // Matches on the end of the id so that tests can name an element by its last path steps; the
    // first match in send order wins.
    const UIElement *element(const std::vector<std::unique_ptr<UIElement>> &all, const QString &idEnd) const
    {
        for (const auto &e : all) {
            if (e && e->id().endsWith(idEnd))
                return e.get();
        }
        return nullptr;
    }

    // The usage the last CoverageChanged record gave the event of id; -1 when none did.
    int lastUsage(const QString &id, const QString &event) const
    {
        int usage = -1;
        for (const Sent &sent : m_sent) {
            if (sent.type != StreamType::CoverageChanged)
                continue;
            RecordReader reader(sent.payload);
            QString recordId;
            UIEvent recordEvent;
            qint32 value = 0;
            // Fields are read in the order id, event, count; every matching record overwrites
            // usage, so the last one sent wins.
            if (reader.read(&recordId) && reader.read(&recordEvent) && reader.read(&value) && recordId == id
                && recordEvent.name() == event)
                usage = value;
        }
        return usage;
    }

    // The ids of the records of one type, in the order they were sent.
    QStringList idsOf(StreamType type) const
    {
        QStringList ids;
        for (const Sent &sent : m_sent) {
            RecordReader reader(sent.payload);
            QString id;
            // Every record gets a reader, but an id is taken only from records of the given type.
            if (sent.type == type && reader.read(&id))
                ids << id;
        }
        return ids;
    }

    // What the ShownChanged records said of id, in order: "-" not shown, "+" shown.
    QString shownSaid(const QString &id) const
    {
        QString said;
        for (const Sent &sent : m_sent) {
            RecordReader reader(sent.payload);
            QString recordId;
            bool shown = false;
            // A ShownChanged payload is an id followed by a bool.
            if (sent.type == StreamType::ShownChanged && reader.read(&recordId) && recordId == id && reader.read(&shown))
                said += shown ? QLatin1Char('+') : QLatin1Char('-');
        }
        return said;
    }

    // Declared first so that it is built before, and destroyed after, the collector whose callback
    // appends to it.
    std::vector<Sent> m_sent;
    CoverageCollector m_collector;
    QMainWindow m_window;
    QAction *m_open = nullptr;
    QPushButton *m_go = nullptr;
};

TEST_F(CoverageCollectorTest, DescribesWidgetsAndMenuItemsWithTheirKindsAndEvents)
{
    // Records are checked only after flush, so start alone is not taken to have sent them.
    m_collector.start();
    m_collector.flush();
    const auto all = elements();
    const UIElement *window = element(all, QStringLiteral("QMainWindow:main"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isWindowNode());
    const UIElement *open = element(all, QStringLiteral("/QMenu:fileMenu/QAction:openAction"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->standardType().name(), QStringLiteral("menuitem"));
    EXPECT_EQ(open->text(), QStringLiteral("Open"));
    // The usage map holds one entry, triggered at zero, since nothing has fired yet.
    EXPECT_EQ(open->usage(), (QMap<UIEvent, int>{{UIEvent(QStringLiteral("triggered")), 0}}));
    // Quit has no objectName, so its id ends in its text after a quote mark, where Open's ends in
    // its objectName after a colon.
    EXPECT_TRUE(element(all, QStringLiteral("/QMenu:fileMenu/QAction'Quit")));
    // The menu's own entry in the menu bar and the separator are no items of the menu.
    EXPECT_FALSE(element(all, QStringLiteral("/QMenu:fileMenu/QAction'File")));
    // A quote mark with nothing after it would be an action with empty text, such as the
    // separator.
    EXPECT_FALSE(element(all, QStringLiteral("/QMenu:fileMenu/QAction'")));
    const UIElement *go = element(all, QStringLiteral("/QPushButton:go"));
    ASSERT_TRUE(go);
    EXPECT_EQ(go->standardType().name(), QStringLiteral("button"));
    // The real name includes the objectName, so a script can find the button again.
    EXPECT_TRUE(go->realName.contains(QLatin1String("go"))) << qPrintable(go->realName);
    EXPECT_TRUE(go->geometry().rect.isValid());
    // Each element once, whatever walks found it.
    m_collector.flush();
    // m_sent was not cleared, so an unchanged count means the second flush sent no new element
    // record.
    EXPECT_EQ(elements().size(), all.size());
}

TEST_F(CoverageCollectorTest, CountsEventsFromTheApiAsWellAsFromInput)
{
    m_collector.start();
    m_collector.flush();
    // An id exists only once the element has been described, hence the flush above.
    const QString go = m_collector.idOf(m_go);
    ASSERT_FALSE(go.isEmpty());
    m_go->click();
    m_go->click();
    m_open->trigger();
    // lastUsage takes the last record, so this is the running total after both programmatic
    // clicks.
    EXPECT_EQ(lastUsage(go, QStringLiteral("clicked")), 2);
    EXPECT_EQ(lastUsage(m_collector.idOf(m_open), QStringLiteral("triggered")), 1);
}

TEST_F(CoverageCollectorTest, ADialogOpenedAgainKeepsItsIdentityAndItsCounts)
{
    m_collector.start();
    m_collector.flush();
    QString okId;
    for (int round = 1; round <= 2; ++round) {
        // The dialog is deleted at the end of each round, so the second round's button is a new
        // object with the same names.
        auto dialog = std::make_unique<QDialog>(&m_window);
        dialog->setObjectName(QStringLiteral("settings"));
        auto *ok = new QPushButton(QStringLiteral("OK"), dialog.get());
        ok->setObjectName(QStringLiteral("ok"));
        dialog->show();
        m_collector.flush();
        ASSERT_FALSE(m_collector.idOf(ok).isEmpty()) << "round " << round;
        if (round == 1)
            okId = m_collector.idOf(ok);
        // The new object gets the id the first one had.
        EXPECT_EQ(m_collector.idOf(ok), okId);
        ok->click();
    }
    // The counts add up across the two objects: one click each gives 2.
    EXPECT_EQ(lastUsage(okId, QStringLiteral("clicked")), 2);
    int described = 0;
    for (const auto &e : elements())
        described += e->id() == okId ? 1 : 0;
    // Two objects existed, yet the element was described only once.
    EXPECT_EQ(described, 1);
}

TEST_F(CoverageCollectorTest, ARunnerThatAttachesAgainGetsEverythingWithTheCountsSoFar)
{
    m_collector.start();
    m_collector.flush();
    const QString go = m_collector.idOf(m_go);
    m_go->click();
    m_go->click();
    // Clearing first leaves only what restart sends.
    m_sent.clear();
    m_collector.restart();
    m_collector.flush();
    const auto all = elements();
    const UIElement *again = element(all, go);
    ASSERT_TRUE(again);
    // The new description carries the two clicks made before restart.
    EXPECT_EQ(again->usage().value(UIEvent(QStringLiteral("clicked"))), 2);
    m_go->click();
    // A further click continues from 2 rather than starting again from zero.
    EXPECT_EQ(lastUsage(go, QStringLiteral("clicked")), 3);
}

TEST_F(CoverageCollectorTest, PicturesOnlyWhenAskedForAndOnlyOfWhatCanBeUsed)
{
    for (const bool images : {false, true}) {
        m_sent.clear();
        // restart is called after changing the setting so that every element is described again
        // under it.
        m_collector.setImages(images);
        m_collector.restart();
        m_collector.flush();
        const auto all = elements();
        const UIElement *go = element(all, m_collector.idOf(m_go));
        ASSERT_TRUE(go);
        EXPECT_EQ(go->image().isNull(), !images);
        if (images) {
            // ImageSize bounds both sides of a picture.
            EXPECT_LE(go->image().width(), CoverageCollector::ImageSize);
            EXPECT_LE(go->image().height(), CoverageCollector::ImageSize);
        }
        // The status bar has no events: no picture either way.
        for (const auto &e : all) {
            // An element with an empty usage map cannot be used, and must have no picture even
            // when pictures are on.
            if (e->usage().isEmpty()) {
                EXPECT_TRUE(e->image().isNull()) << qPrintable(e->id());
            }
        }
    }
}

TEST_F(CoverageCollectorTest, ElementsNamedAlikeAreToldApartByOccurrence)
{
    // The box and its buttons are owned by the window once setCentralWidget runs.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    auto *first = new QPushButton(QStringLiteral("Same"));
    auto *second = new QPushButton(QStringLiteral("Same"));
    layout->addWidget(first);
    layout->addWidget(second);
    m_window.setCentralWidget(box);
    m_collector.start();
    m_collector.flush();
    const auto all = elements();
    const UIElement *a = element(all, m_collector.idOf(first));
    const UIElement *b = element(all, m_collector.idOf(second));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id(), b->id());
    EXPECT_FALSE(a->realName.contains(QLatin1String("occurrence"))) << qPrintable(a->realName);
    // Only the second of the two alike gets occurrence='2'; the first carries no occurrence at
    // all.
    EXPECT_TRUE(b->realName.contains(QLatin1String("occurrence='2'"))) << qPrintable(b->realName);
}

TEST_F(CoverageCollectorTest, AnItemViewShowsABoundedNumberOfItems)
{
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("list"));
    // Fifty rows past the bound, so the cut-off can be seen.
    for (int i = 0; i < CoverageCollector::MaxViewItems + 50; ++i)
        list->addItem(QStringLiteral("row %1").arg(i));
    m_window.setCentralWidget(list);
    m_collector.start();
    m_collector.flush();
    int items = 0;
    for (const auto &e : elements())
        items += e->id().startsWith(m_collector.idOf(list) + QStringLiteral("/item#")) ? 1 : 0;
    EXPECT_EQ(items, CoverageCollector::MaxViewItems);
}

TEST_F(CoverageCollectorTest, EveryCellOfATableIsAnItemUpToTheBound)
{
    // Three rows and five columns past the bound: 460 expects 3 × MaxViewColumns, so every row is
    // kept while each row's extra columns are dropped.
    auto *table = new QTableWidget(3, CoverageCollector::MaxViewColumns + 5);
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("%1,%2").arg(row).arg(column)));
    }
    m_window.setCentralWidget(table);
    m_collector.start();
    m_collector.flush();
    const QString tableId = m_collector.idOf(table);
    ASSERT_FALSE(tableId.isEmpty());
    const auto all = elements();
    int items = 0;
    for (const auto &e : all)
        items += e->id().startsWith(tableId + QStringLiteral("/item#")) ? 1 : 0;
    EXPECT_EQ(items, 3 * CoverageCollector::MaxViewColumns);
    // An item id is row:column, so item#2:3 is row 2, column 3, whose text was set as "2,3".
    const UIElement *cell = element(all, tableId + QStringLiteral("/item#2:3"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), QStringLiteral("2,3"));

    m_sent.clear();
    // Records are read with no flush after the insert, so the new row must be described as the
    // model changes.
    table->insertRow(3);
    table->setItem(3, 1, new QTableWidgetItem(QStringLiteral("added")));
    const auto addedRow = elements();
    const UIElement *added = element(addedRow, tableId + QStringLiteral("/item#3:1"));
    ASSERT_TRUE(added) << "a row the application adds is described as it comes";
    // The ids are joined with spaces so that a mismatch prints readably; only the new cell's text
    // may have changed.
    EXPECT_EQ(idsOf(StreamType::TextChanged).join(QLatin1Char(' ')).toStdString(),
              (tableId + QStringLiteral("/item#3:1")).toStdString())
        << "and its cells' texts follow when they are filled";

    // The signal is emitted directly with the model index of row 2, column 3.
    emit table->clicked(table->model()->index(2, 3));
    EXPECT_EQ(lastUsage(tableId + QStringLiteral("/item#2:3"), QStringLiteral("clicked")), 1);
    // lastUsage compares whole ids, so the row-level id item#2 gets no count even though it is a
    // prefix of the cell's id.
    EXPECT_EQ(lastUsage(tableId + QStringLiteral("/item#2"), QStringLiteral("clicked")), -1);
}

// What the runner was told of an element follows it as the application runs: its picture
// once it can be seen, its text and its place.
TEST_F(CoverageCollectorTest, ChangedTextsPlacesAndPicturesAreSentAgain)
{
    // Pictures are turned on before start, so the first descriptions already follow the setting.
    m_collector.setImages(true);
    auto *later = new QPushButton(QStringLiteral("Later"), m_go);
    later->hide();
    m_collector.start();
    m_collector.flush();
    const QString laterId = m_collector.idOf(later);
    ASSERT_FALSE(laterId.isEmpty());
    const auto all = elements();
    const UIElement *described = element(all, laterId);
    ASSERT_TRUE(described);
    EXPECT_TRUE(described->image().isNull()) << "a hidden button has nothing to picture";

    m_sent.clear();
    later->show();
    later->move(7, 9);
    // QTRY_VERIFY runs the event loop until the condition holds or it times out; no flush is
    // called here, so these records come from the collector's own reaction to the show and the
    // move.
    QTRY_VERIFY(idsOf(StreamType::ImageChanged).contains(laterId));
    QTRY_VERIFY(idsOf(StreamType::GeometryChanged).contains(laterId));

    // A menu item gets its picture when its menu opens.
    const QString openId = m_collector.idOf(m_open);
    EXPECT_FALSE(idsOf(StreamType::ImageChanged).contains(openId));
    // The first widget the action was added to is the File menu, and showing it opens the menu.
    m_open->associatedWidgets().constFirst()->show();
    QTRY_VERIFY(idsOf(StreamType::ImageChanged).contains(openId));

    m_sent.clear();
    m_go->setText(QStringLiteral("Gone"));
    m_collector.flush();
    // Only Go's text changed, so exactly one TextChanged record is sent.
    EXPECT_EQ(idsOf(StreamType::TextChanged), QStringList{m_collector.idOf(m_go)});
    EXPECT_FALSE(idsOf(StreamType::ImageChanged).contains(laterId)) << "its picture was sent already";
}

TEST_F(CoverageCollectorTest, WhatWasNotOnTheScreenIsSaidAndSaidAgainOnceItShows)
{
    auto *later = new QPushButton(QStringLiteral("Later"), m_go);
    // Hidden before start, so its first description finds it off the screen.
    later->hide();
    // For its shortcut: the window holds it, but does not show it.
    m_window.addAction(m_open);
    m_collector.start();
    m_collector.flush();
    const QString laterId = m_collector.idOf(later);
    const QString openId = m_collector.idOf(m_open);
    ASSERT_FALSE(laterId.isEmpty());
    // Visible elements cost no record; a hidden button and the item of a closed menu do.
    EXPECT_EQ(shownSaid(m_collector.idOf(m_go)), QString());
    EXPECT_EQ(shownSaid(laterId), QStringLiteral("-"));
    EXPECT_EQ(shownSaid(openId), QStringLiteral("-"));

    later->show();
    m_open->associatedWidgets().constFirst()->show();
    m_collector.flush();
    // Each string reads in order: first said hidden, then said shown.
    EXPECT_EQ(shownSaid(laterId), QStringLiteral("-+"));
    EXPECT_EQ(shownSaid(openId), QStringLiteral("-+"));
    // Once shown is for good.
    later->hide();
    m_collector.flush();
    EXPECT_EQ(shownSaid(laterId), QStringLiteral("-+"));
}

} // namespace
} // namespace Pravik
