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
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>
#include <functional>

namespace Pravik {
namespace {

// A button that adds a mark to a label: each click repaints a part of the window.
struct AddingWindow
{
    AddingWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(label);
        QObject::connect(button, &QPushButton::clicked, label,
                         [label = label] { label->setText(label->text() + QLatin1Char('!')); });
    }
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Add"));
    QLabel *label = new QLabel(QStringLiteral("none yet"));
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
    EXPECT_EQ(qUncompress(pictures[0].pixels).size(), whole.width() * whole.height() * 4);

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
// after each action, whether the window repainted in place, moved, changed size, or shared
// the screen with another window for a while.
TEST_F(TraceHandlersTest, ThePicturesRebuildWhatTheApplicationShowed)
{
    AddingWindow adding;
    QWidget &window = adding.window;
    QPushButton *button = adding.button;
    window.setGeometry(40, 40, 240, 120);
    window.show();
    QLabel other(QStringLiteral("another window"));
    other.setGeometry(400, 60, 160, 50);
    const int buttonId = idOf(context.reference(button));

    EXPECT_EQ(value(TraceMessages::StartName, {1}), QVariant(true));
    std::vector<QImage> shown = {ScreenGrab::grabApplication()};
    struct Step
    {
        const char *name;
        std::function<void()> before;
        int objectId;
    };
    const Step steps[] = {
        {"repainted", [] {}, buttonId},
        {"unchanged", [] {}, -5},
        {"moved", [&] { window.move(60, 50); }, buttonId},
        {"resized", [&] { window.resize(260, 140); }, buttonId},
        {"another window shown", [&] { other.show(); }, buttonId},
        {"repainted beside another", [] {}, buttonId},
        {"the other hidden", [&] { other.hide(); }, buttonId},
        {"repainted alone again", [] {}, buttonId},
    };
    for (const Step &step : steps) {
        step.before();
        QCoreApplication::processEvents();
        click(step.objectId);
        shown.push_back(ScreenGrab::grabApplication());
    }

    const std::vector<TraceMessages::Picture> pictures = flushed();
    ASSERT_EQ(pictures.size(), shown.size());
    QImage rebuilt;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TraceMessages::Picture &picture = pictures[i];
        const char *name = i == 0 ? "first" : steps[i - 1].name;
        if (picture.size != rebuilt.size()) {
            ASSERT_EQ(picture.changed, QRect(QPoint(), picture.size)) << name;
            rebuilt = QImage(picture.size, QImage::Format_RGB32);
        }
        if (!picture.changed.isEmpty()) {
            const qsizetype rowBytes = qsizetype(picture.changed.width()) * 4;
            const QByteArray rows = picture.pixels.size() == rowBytes * picture.changed.height()
                                        ? picture.pixels
                                        : qUncompress(picture.pixels);
            ASSERT_EQ(rows.size(), rowBytes * picture.changed.height()) << name;
            for (int y = 0; y < picture.changed.height(); ++y)
                std::memcpy(rebuilt.scanLine(picture.changed.y() + y) + picture.changed.x() * 4,
                            rows.constData() + y * rowBytes, size_t(rowBytes));
        }
        EXPECT_EQ(rebuilt, shown[i].convertToFormat(QImage::Format_RGB32)) << name;
    }
    EXPECT_TRUE(pictures[2].changed.isEmpty()) << "an action that changed nothing";
    EXPECT_LT(pictures[1].changed.width() * pictures[1].changed.height(), 240 * 120 / 2) << "a repaint in place";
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

} // namespace
} // namespace Pravik
