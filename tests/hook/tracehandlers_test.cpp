// The trace: after "startTrace" the hook sends a picture of the application after every
// global function it is called with (refused ones too, so that both ends number them alike),
// each as the rectangle that changed since the previous one; "flushTrace" answers once the
// pictures taken so far have gone out.

#include "hook/globalclass.h"
#include "hook/screenshot.h"
#include "hook/tracepicturereducer.h"
#include "ipc/tracemessages.h"

#include "hooktestsupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <functional>

namespace Pravik {
namespace {

// Buttons that add a mark to a label: each click repaints a part of the window.
struct AddingWindow
{
    AddingWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(label);
        layout->addWidget(otherButton);
        QObject::connect(button, &QPushButton::clicked, label,
                         [label = label] { label->setText(label->text() + QLatin1Char('!')); });
        QObject::connect(otherButton, &QPushButton::clicked, label,
                         [label = label] { label->setText(label->text() + QLatin1Char('?')); });
    }
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Add"));
    QLabel *label = new QLabel(QStringLiteral("none yet"));
    QPushButton *otherButton = new QPushButton(QStringLiteral("Ask"));
};

class TraceHandlersTest : public Testing::HookFixture
{
protected:
    // "invoke" of a global function on objectId, the way the runner calls it.
    void click(int objectId)
    {
        int form = -1;
        for (int id = 0; id < globals.formCount() && form < 0; ++id) {
            if (globals.form(id).name == QLatin1String("clickButton") && globals.form(id).kinds.size() == 1)
                form = id;
        }
        value(QStringLiteral("invoke"), {0, form, objectId});
    }
    // The pictures sent since the last call, once the hook has sent all it took.
    std::vector<TraceMessages::Picture> flushed()
    {
        EXPECT_EQ(value(TraceMessages::FlushName), QVariant(true));
        std::vector<TraceMessages::Picture> pictures;
        for (const Testing::RecordingPeer::Sent &sent : std::exchange(peer.sent, {})) {
            if (sent.name != TraceMessages::PictureName)
                continue;
            EXPECT_EQ(sent.to, -1);
            std::vector<TraceMessages::Picture> batch;
            EXPECT_TRUE(TraceMessages::decodePictures(sent.args, &batch));
            pictures.insert(pictures.end(), batch.begin(), batch.end());
        }
        return pictures;
    }

    struct Step
    {
        const char *name;
        std::function<void()> before;
        int objectId;
    };
    // Starts the trace and runs the steps, each followed by a click on its object; expects the
    // pictures, rebuilt one after another as the runner does, to show what grabApplication()
    // showed after each. The pictures.
    std::vector<TraceMessages::Picture> expectStepsShown(const std::vector<Step> &steps)
    {
        EXPECT_EQ(value(TraceMessages::StartName, {1}), QVariant(true));
        // The first picture is taken before the first step changes anything.
        QCoreApplication::processEvents();
        std::vector<QImage> shown = {ScreenGrab::grabApplication()};
        for (const Step &step : steps) {
            step.before();
            QCoreApplication::processEvents();
            click(step.objectId);
            shown.push_back(ScreenGrab::grabApplication());
        }
        const std::vector<TraceMessages::Picture> pictures = flushed();
        EXPECT_EQ(pictures.size(), shown.size());
        QImage rebuilt;
        for (size_t i = 0; i < std::min(pictures.size(), shown.size()); ++i) {
            const TraceMessages::Picture &picture = pictures[i];
            const char *name = i == 0 ? "first" : steps[i - 1].name;
            if (picture.size != rebuilt.size()) {
                EXPECT_EQ(picture.changed, QRect(QPoint(), picture.size)) << name;
                rebuilt = QImage(picture.size, QImage::Format_RGB32);
            }
            if (!picture.changed.isEmpty()) {
                // As they are, or as runs over the rows the picture had there.
                const qsizetype rowBytes = qsizetype(picture.changed.width()) * 4;
                QByteArray rows;
                for (int y = 0; y < picture.changed.height(); ++y)
                    rows.append(reinterpret_cast<const char *>(rebuilt.constScanLine(picture.changed.y() + y))
                                    + picture.changed.x() * 4,
                                rowBytes);
                if (picture.pixels.size() == rows.size())
                    rows = picture.pixels;
                else
                    EXPECT_TRUE(TraceMessages::decodeRuns(picture.pixels, reinterpret_cast<quint32 *>(rows.data()),
                                                          rows.size() / 4))
                        << name;
                for (int y = 0; y < picture.changed.height(); ++y)
                    std::memcpy(rebuilt.scanLine(picture.changed.y() + y) + picture.changed.x() * 4,
                                rows.constData() + y * rowBytes, size_t(rowBytes));
            }
            EXPECT_EQ(rebuilt, shown[i].convertToFormat(QImage::Format_RGB32)) << name;
        }
        return pictures;
    }

    GlobalClass globals;
};

TEST_F(TraceHandlersTest, APictureFollowsEachGlobalCallWithWhatChanged)
{
    AddingWindow adding;
    QWidget &window = adding.window;
    QPushButton *button = adding.button;
    window.setFixedSize(240, 120);
    window.show();
    const int buttonId = idOf(context.reference(button));

    click(buttonId); // before the trace: no picture
    EXPECT_TRUE(flushed().empty());

    EXPECT_EQ(value(TraceMessages::StartName, {5}), QVariant(true));
    std::vector<TraceMessages::Picture> pictures = flushed();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].number, 5u);
    EXPECT_EQ(pictures[0].changed, QRect(QPoint(), pictures[0].size)) << "the first picture is whole";
    const QSize whole = pictures[0].size;
    std::vector<quint32> first(size_t(whole.width() * whole.height()));
    EXPECT_LT(pictures[0].pixels.size(), qsizetype(first.size() * 4)) << "the first picture as runs";
    EXPECT_TRUE(TraceMessages::decodeRuns(pictures[0].pixels, first.data(), qsizetype(first.size())));

    click(buttonId);
    click(-5); // refused: no such object
    click(buttonId);
    pictures = flushed();
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].number, 6u);
    EXPECT_EQ(pictures[1].number, 7u);
    EXPECT_EQ(pictures[2].number, 8u);
    // The label's new text: a part of the window, not all of it.
    for (const TraceMessages::Picture &picture : {pictures[0], pictures[2]}) {
        EXPECT_EQ(picture.size, whole);
        EXPECT_FALSE(picture.changed.isEmpty());
        EXPECT_LT(picture.changed.width() * picture.changed.height(), whole.width() * whole.height() / 2);
        EXPECT_EQ(picture.pixels.size(), picture.changed.width() * picture.changed.height() * 4) << "small: uncompressed";
    }
    EXPECT_TRUE(pictures[1].changed.isEmpty()) << "a refused call changed nothing";

    // Started again (the next test case), the trace sends nothing of the one before.
    click(buttonId);
    EXPECT_EQ(value(TraceMessages::StartName, {40}), QVariant(true));
    pictures = flushed();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].number, 40u);
    EXPECT_EQ(pictures[0].changed, QRect(QPoint(), whole));

    // A runner that lets the application go ends the trace.
    context.runCleanups();
    click(idOf(context.reference(button)));
    EXPECT_TRUE(flushed().empty());
}

// Rebuilt one after another as the runner does, the pictures show the application as it was
// after each action, whether the window repainted in place (the pointer moving or not), moved,
// changed size, or shared the screen with another window for a while.
TEST_F(TraceHandlersTest, ThePicturesRebuildWhatTheApplicationShowed)
{
    AddingWindow adding;
    QWidget &window = adding.window;
    window.setGeometry(40, 40, 240, 120);
    window.show();
    QLabel other(QStringLiteral("another window"));
    other.setGeometry(400, 60, 160, 50);
    const int buttonId = idOf(context.reference(adding.button));
    const int otherButtonId = idOf(context.reference(adding.otherButton));

    const std::vector<TraceMessages::Picture> pictures = expectStepsShown({
        {"repainted", [] {}, buttonId},
        {"unchanged", [] {}, -5},
        {"the pointer moved", [] {}, otherButtonId},
        {"the pointer back", [] {}, buttonId},
        {"moved", [&] { window.move(60, 50); }, buttonId},
        {"resized", [&] { window.resize(260, 140); }, buttonId},
        {"another window shown", [&] { other.show(); }, buttonId},
        {"repainted beside another", [] {}, buttonId},
        {"the other hidden", [&] { other.hide(); }, buttonId},
        {"repainted alone again", [] {}, buttonId},
    });
    ASSERT_EQ(pictures.size(), 11u);
    EXPECT_TRUE(pictures[2].changed.isEmpty()) << "an action that changed nothing";
    for (size_t i : {1, 3, 4})
        EXPECT_LT(pictures[i].changed.width() * pictures[i].changed.height(), 240 * 120 / 2) << "in place: " << i;
}

// A widget that moves its own pixels with QWidget::scroll() and paints only the stripe that
// comes into view.
class SelfScrolling : public QWidget
{
public:
    SelfScrolling()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumHeight(60);
    }
    void scrollBy(int dy)
    {
        m_offset += dy;
        scroll(0, -dy);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        for (int y = event->rect().top(); y <= event->rect().bottom(); ++y)
            painter.fillRect(0, y, width(), 1, QColor::fromHsv(((y + m_offset) * 7 % 360 + 360) % 360, 200, 220));
    }

private:
    int m_offset = 0;
};

// Pixels that Qt moves rather than paints again (a view scrolled, a scroll area's widget moved,
// a widget scrolling itself) show in the pictures like painted ones.
TEST_F(TraceHandlersTest, ScrolledPixelsShowInThePictures)
{
    QWidget window;
    window.setGeometry(40, 40, 300, 320);
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListWidget;
    for (int i = 0; i < 60; ++i)
        list->addItem(QStringLiteral("item %1").arg(i));
    auto *area = new QScrollArea;
    auto *lines = new QWidget;
    // Opaque: Qt moves its pixels rather than painting it again.
    lines->setAutoFillBackground(true);
    auto *linesLayout = new QVBoxLayout(lines);
    for (int i = 0; i < 40; ++i)
        linesLayout->addWidget(new QLabel(QStringLiteral("line %1").arg(i)));
    area->setWidget(lines);
    auto *scrolling = new SelfScrolling;
    // Not laid out: moved by hand.
    auto *board = new QWidget;
    board->setMinimumHeight(40);
    auto *piece = new QLabel(QStringLiteral("piece"), board);
    piece->setAutoFillBackground(true);
    piece->setPalette(QPalette(Qt::darkCyan));
    piece->setGeometry(4, 4, 60, 24);
    layout->addWidget(list);
    layout->addWidget(area);
    layout->addWidget(scrolling);
    layout->addWidget(board);
    window.show();
    QCoreApplication::processEvents();

    expectStepsShown({
        {"a list scrolled", [&] { list->verticalScrollBar()->setValue(20); }, -5},
        {"an item chosen", [&] { list->setCurrentRow(25); }, -5},
        {"a scroll area's widget moved", [&] { area->verticalScrollBar()->setValue(60); }, -5},
        {"a widget scrolled itself", [&] { scrolling->scrollBy(7); }, -5},
        {"the list scrolled back", [&] { list->verticalScrollBar()->setValue(3); }, -5},
        {"scrolled again", [&] { scrolling->scrollBy(-20); }, -5},
        {"a child moved", [&] { piece->move(90, 10); }, -5},
    });
}

TEST(TracePictureReducerTest, TheChangedAreaBoundsEveryChangedPixel)
{
    const QImage base = [] {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }();
    struct Case
    {
        const char *name;
        std::function<QImage()> picture;
        QRect expected;
    };
    const Case cases[] = {
        {"Same", [&] { return base.copy(); }, QRect()},
        {"OnePixel", [&] { QImage i = base.copy(); i.setPixel(39, 29, qRgb(1, 2, 3)); return i; }, QRect(39, 29, 1, 1)},
        {"TwoApart",
         [&] {
             QImage i = base.copy();
             i.setPixel(3, 20, qRgb(0, 0, 0));
             i.setPixel(30, 2, qRgb(0, 0, 0));
             return i;
         },
         QRect(3, 2, 28, 19)},
        {"OtherSize", [] { QImage i(41, 30, QImage::Format_RGB32); i.fill(Qt::white); return i; }, QRect(0, 0, 41, 30)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TracePictureReducer::changedArea(base, c.picture()), c.expected) << c.name;
    EXPECT_EQ(TracePictureReducer::changedArea(QImage(), base), base.rect()) << "no previous picture";
}

// A window repainted in place (under the pointer, too) gives the picture that composing the
// snapshot whole would, and sends only what changed; a window that moved is composed again.
TEST(TracePictureReducerTest, ChangesInPlaceGiveTheComposedPicture)
{
    using ScreenGrab::WindowsSnapshot;
    const auto window = [](QImage::Format format, QColor fill, QRect painted, QColor paint) {
        QImage pixels(120, 80, format);
        pixels.fill(fill);
        QPainter(&pixels).fillRect(painted, paint);
        return pixels;
    };
    const auto snapshot = [](const QImage &pixels, QPoint at, QPoint pointer) {
        WindowsSnapshot shot;
        shot.area = QRect(0, 0, 140, 100);
        shot.windows.push_back({pixels, pixels.rect(), QRect(at, pixels.size())});
        shot.pointerShown = true;
        shot.pointer = pointer;
        return shot;
    };
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        TracePictureReducer reducer;
        const QPoint at(8, 8);
        const QPoint pointer(40, 30);
        const std::vector<WindowsSnapshot> shots = {
            snapshot(window(format, Qt::lightGray, QRect(), Qt::red), at, pointer),
            snapshot(window(format, Qt::lightGray, QRect(25, 15, 20, 10), Qt::blue), at, pointer), // under the pointer
            snapshot(window(format, Qt::lightGray, QRect(25, 15, 20, 10), Qt::blue), at, pointer), // nothing
            snapshot(window(format, Qt::lightGray, QRect(90, 60, 5, 5), Qt::green), at, pointer),
            snapshot(window(format, Qt::lightGray, QRect(90, 60, 5, 5), Qt::green), at + QPoint(4, 0), pointer), // moved
        };
        const QRect expected[] = {QRect(0, 0, 140, 100), QRect(33, 23, 20, 10), QRect(), QRect(33, 23, 70, 50),
                                  QRect()};
        for (size_t i = 0; i < shots.size(); ++i) {
            const TraceMessages::Picture reduced = reducer.reduce(shots[i], uint(i), i == 0);
            EXPECT_EQ(reducer.picture(), ScreenGrab::composeSnapshot(shots[i])) << "picture " << i << " format " << format;
            if (i < 4)
                EXPECT_EQ(reduced.changed, expected[i]) << "picture " << i;
            else
                EXPECT_FALSE(reduced.changed.isEmpty());
            EXPECT_EQ(reduced.pixels.size(), reduced.changed.width() * reduced.changed.height() * 4) << "uncompressed";
        }
    }
}

// Changes taken while the pointer moves, hides and shows again give the picture that
// composing the window whole would, and send no more than the change and the pointer's two
// places.
TEST(TracePictureReducerTest, APointerThatMovesCostsItsTwoPlaces)
{
    using ScreenGrab::WindowsSnapshot;
    const QRect area(100, 50, 140, 100);
    const QPoint at(8, 8);
    QImage window(120, 80, QImage::Format_RGB32);
    window.fill(Qt::lightGray);
    const auto snapshot = [&](bool shown, QPoint pointer) {
        WindowsSnapshot shot;
        shot.area = area;
        shot.windows.push_back({window.copy(), window.rect(), QRect(at, window.size())});
        shot.pointerShown = shown;
        shot.pointer = pointer;
        return shot;
    };
    TracePictureReducer reducer;
    reducer.reduce(snapshot(true, area.topLeft() + QPoint(40, 30)), 0, true);

    struct Step
    {
        const char *name;
        QRect painted; // in the window, painted blue; empty: nothing
        bool shown;
        QPoint pointer; // in the picture
    };
    const Step steps[] = {
        {"moved, nothing painted", QRect(), true, QPoint(90, 60)},
        {"moved onto what was painted", QRect(85, 45, 20, 20), true, QPoint(85, 50)},
        {"painted under it, not moved", QRect(70, 40, 30, 30), true, QPoint(85, 50)},
        {"hidden", QRect(), false, QPoint(85, 50)},
        {"shown again at the edge", QRect(), true, QPoint(135, 95)},
        {"beyond the picture", QRect(0, 0, 5, 5), true, QPoint(200, 20)},
        {"back inside", QRect(), true, QPoint(10, 10)},
    };
    QPoint before = QPoint(40, 30);
    bool shownBefore = true;
    uint number = 1;
    for (const Step &step : steps) {
        QImage pixels;
        if (!step.painted.isEmpty()) {
            QPainter(&window).fillRect(step.painted, QColor(0, 0, 200 + int(number)));
            pixels = window.copy(step.painted);
        }
        const TraceMessages::Picture reduced =
            reducer.reduceChange(number++, step.painted, pixels, step.shown, area.topLeft() + step.pointer);
        EXPECT_EQ(reducer.picture(), ScreenGrab::composeSnapshot(snapshot(step.shown, area.topLeft() + step.pointer)))
            << step.name;
        // Everything that differs lies in the painted rectangle or one of the pointer's places.
        QRect bound = step.painted.translated(at);
        if (step.shown != shownBefore || step.pointer != before) {
            for (QPoint tip : {before, step.pointer})
                bound = bound.united(QRect(tip - QPoint(2, 2), QSize(18, 26)));
        }
        EXPECT_TRUE(bound.intersected(QRect(QPoint(), area.size())).contains(reduced.changed) || reduced.changed.isEmpty())
            << step.name;
        EXPECT_EQ(reduced.pixels.size(), reduced.changed.width() * reduced.changed.height() * 4) << step.name;
        before = step.pointer;
        shownBefore = step.shown;
    }
}

} // namespace
} // namespace Pravik
