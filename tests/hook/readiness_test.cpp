#include "hook/readiness.h"
#include "hook/viewitem.h"

#include <QApplication>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

// A clock the test moves by hand, and a window whose geometry changes only when the test
// changes it (an animation is stepped with setCurrentTime, never by its timer).
class ReadinessTest : public ::testing::Test
{
protected:
    ReadinessTest()
    {
        window.setGeometry(100, 100, 300, 200);
        button = new QPushButton(QStringLiteral("OK"), &window);
        button->setGeometry(10, 10, 80, 30);
        window.show();
        QApplication::processEvents();
    }

    Readiness::State state(QObject *object, bool final = false) { return readiness.check(object, final).state; }

    qint64 now = 1000;
    Readiness readiness{[this] { return now; }};
    QWidget window;
    QPushButton *button = nullptr;
};

TEST_F(ReadinessTest, AStillWidgetIsReadyAtTheFirstCheck)
{
    now += Readiness::SettleMs;
    EXPECT_EQ(state(button), Readiness::State::Ready);
}

TEST_F(ReadinessTest, AWidgetThatMovedSettlesForTheRestOfTheSettleTime)
{
    now += 100;
    button->move(20, 10);
    now += 10;
    const Readiness::Verdict verdict = readiness.check(button);
    EXPECT_EQ(verdict.state, Readiness::State::Settling);
    EXPECT_EQ(verdict.waitMs, Readiness::SettleMs - 10);
    // Asked again once that time is over: still since, so ready.
    now += verdict.waitMs;
    EXPECT_EQ(state(button, true), Readiness::State::Ready);
}

TEST_F(ReadinessTest, AWidgetMovedByAnAnimationIsNotReadyUntilTheAnimationEnds)
{
    now += 100;
    QPropertyAnimation animation(button, "geometry");
    animation.setDuration(200);
    animation.setStartValue(QRect(10, 10, 80, 30));
    animation.setEndValue(QRect(110, 60, 120, 40));
    animation.start(); // its timer never gets to run: the test steps it
    animation.pause();
    for (int step = 1; step < 10; ++step) {
        animation.setCurrentTime(step * 20);
        now += 20;
        EXPECT_EQ(state(button), Readiness::State::Settling) << "step " << step;
        EXPECT_EQ(readiness.check(button, true).reason, QStringLiteral("The object is still moving")) << "step " << step;
    }
    animation.setCurrentTime(200);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(button->geometry(), QRect(110, 60, 120, 40));
    now += Readiness::SettleMs;
    EXPECT_EQ(state(button), Readiness::State::Ready);
}

TEST_F(ReadinessTest, AMoveOfAnAncestorOrTheWindowUnsettlesWhatIsInIt)
{
    now += 100;
    window.move(150, 100);
    EXPECT_EQ(state(button), Readiness::State::Settling);
    now += Readiness::SettleMs;
    EXPECT_EQ(state(button), Readiness::State::Ready);

    // A layout that places the button anew (a sibling shown above it).
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    now += 5;
    EXPECT_EQ(state(button), Readiness::State::Settling);
    now += Readiness::SettleMs;
    EXPECT_EQ(state(button), Readiness::State::Ready);
    // A change elsewhere in the window is none of the button's business.
    auto *other = new QPushButton(QStringLiteral("Other"), &window);
    other->show();
    other->move(200, 150);
    EXPECT_EQ(state(button), Readiness::State::Ready);
}

TEST_F(ReadinessTest, WhatNoEventTellsAboutIsComparedWithItselfAcrossTheSettleTime)
{
    // An item of a view: scrolling moves it without a move event of any widget.
    auto *list = new QListWidget(&window);
    for (int row = 0; row < 50; ++row)
        list->addItem(QStringLiteral("item %1").arg(row));
    list->setGeometry(0, 50, 200, 100);
    list->show();
    QApplication::processEvents();
    ViewItem item(list, list->model()->index(3, 0), nullptr);
    now += 100;
    const Readiness::Verdict first = readiness.check(&item);
    EXPECT_EQ(first.state, Readiness::State::Settling) << "first sighting";
    EXPECT_EQ(first.waitMs, Readiness::SettleMs);
    now += Readiness::SettleMs;
    EXPECT_EQ(state(&item, true), Readiness::State::Ready) << "same place after the settle time";
    now += 500;
    EXPECT_EQ(state(&item), Readiness::State::Ready) << "and at once from then on";

    list->scrollToItem(list->item(2), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    now += 5;
    EXPECT_EQ(state(&item), Readiness::State::Settling) << "scrolled";
    list->scrollToItem(list->item(1), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    now += Readiness::SettleMs;
    EXPECT_EQ(state(&item, true), Readiness::State::NotReady) << "scrolled again within the settle time";
    now += Readiness::SettleMs;
    EXPECT_EQ(state(&item), Readiness::State::Ready);
}

TEST_F(ReadinessTest, HiddenAndDisabledWidgetsAreNotReadyAndJustShownOnesAre)
{
    now += 100;
    button->setEnabled(false);
    EXPECT_EQ(readiness.check(button).reason, QStringLiteral("The object is disabled"));
    button->setEnabled(true);
    button->hide();
    EXPECT_EQ(readiness.check(button).reason, QStringLiteral("The object is hidden"));
    // Moved while hidden, then shown: it appears in its place, which is not moving.
    button->move(40, 40);
    button->show();
    EXPECT_EQ(state(button), Readiness::State::Ready) << "just shown";
    // A window that comes up with its layout done.
    QWidget other;
    auto *layout = new QVBoxLayout(&other);
    auto *inside = new QPushButton(QStringLiteral("Inside"));
    layout->addWidget(inside);
    other.setGeometry(300, 300, 200, 100);
    other.show();
    EXPECT_EQ(state(inside), Readiness::State::Ready) << "just shown";
}

} // namespace
} // namespace Pravik
