// The hook's video streams in-process, over the stand-in encoder library beside the test
// program (support/fakescreenencoder.cpp), which hands back every picture taken besides the
// paced ones: the pictures after input actions and at the end of the stream.

#include "hook/globalclass.h"
#include "ipc/binarystreammessages.h"
#include "video/screenrecordformat.h"

#include "hooktestsupport.h"
#include "support/waituntil.h"

#include <QDataStream>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Pravik {
namespace {

namespace Messages = BinaryStreamMessages;

const QList<QColor> s_colours{Qt::red, Qt::green, Qt::blue};

// A window whose background takes the next colour with each click of its button.
struct ColouredWindow
{
    ColouredWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addStretch();
        window.setAutoFillBackground(true);
        QObject::connect(button, &QPushButton::clicked, &window, [this] {
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, s_colours.at(clicks++ % s_colours.size()));
            window.setPalette(palette);
        });
    }
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Next"));
    int clicks = 0;
};

// Which of the colours covers most of a picture; -1 when none covers a third of it.
int colourOf(const QImage &image)
{
    std::vector<int> counts(size_t(s_colours.size()), 0);
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const int index = s_colours.indexOf(QColor(pixels.pixel(x, y)));
            if (index >= 0)
                ++counts[index];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    return *most * 3 > pixels.width() * pixels.height() ? int(most - counts.begin()) : -1;
}

class VideoHandlersTest : public Testing::HookFixture
{
protected:
    static constexpr int Capture = 3;

    // Opens a stream for the capture's connection; its id.
    uint openStream()
    {
        const HookCallResult opened = context.dispatcher().call(
            HookRequest{Capture, Messages::RecordScreenName,
                        Messages::recordScreen(9, Video::ScreenRecordFormat::FramedH264)});
        EXPECT_TRUE(opened.succeeded()) << qPrintable(opened.errorText());
        const QVariantList answer = opened.value().toList();
        return answer.value(0).toUInt();
    }
    // "invoke" of the global clickButton on objectId as the runner sends it, answered later.
    void requestClick(int objectId, int *answered)
    {
        int form = -1;
        for (int id = 0; id < globals.formCount() && form < 0; ++id) {
            if (globals.form(id).name == QLatin1String("clickButton") && globals.form(id).kinds.size() == 1)
                form = id;
        }
        context.dispatcher().call(HookRequest{-1, QStringLiteral("invoke"), {0, form, objectId}},
                                  [answered](const HookCallResult &) { ++*answered; });
    }
    // Stops the stream; the pictures it was given, in order, once it has closed.
    QList<QImage> stopStream(uint streamId)
    {
        context.dispatcher().send(HookRequest{Capture, Messages::StopName, Messages::stop(streamId)});
        const auto closed = [this] {
            return std::any_of(peer.sent.begin(), peer.sent.end(),
                               [](const Testing::RecordingPeer::Sent &sent) { return sent.name == Messages::ClosedName; });
        };
        EXPECT_TRUE(Testing::waitUntil(closed)) << "the stream never closed";
        QList<QImage> pictures;
        for (const Testing::RecordingPeer::Sent &sent : peer.sent) {
            Messages::Segment segment;
            if (sent.name != Messages::SegmentName || !Messages::decodeSegment(sent.args, &segment))
                continue;
            EXPECT_EQ(sent.to, Capture);
            EXPECT_EQ(segment.streamId, streamId);
            QImage image;
            QDataStream stream(segment.segment);
            stream >> image;
            pictures << image;
        }
        return pictures;
    }

    GlobalClass globals;
};

// Two requests that reach the application together: the second action runs right after the
// first, before the event loop turns again, and still each has its picture, in order.
TEST_F(VideoHandlersTest, EachOfTwoActionsRunBackToBackHasItsOwnPicture)
{
    ColouredWindow coloured;
    coloured.window.setFixedSize(200, 160);
    coloured.window.show();
    const int buttonId = idOf(context.reference(coloured.button));
    const uint streamId = openStream();

    int answered = 0;
    requestClick(buttonId, &answered);
    requestClick(buttonId, &answered);
    ASSERT_TRUE(Testing::waitUntil([&] { return answered == 2; }));
    EXPECT_EQ(coloured.clicks, 2);

    const QList<QImage> pictures = stopStream(streamId);
    QList<int> shown;
    for (const QImage &picture : pictures)
        shown << colourOf(picture);
    // After each click, and at the end.
    EXPECT_EQ(shown, (QList<int>{0, 1, 1}));
}

} // namespace
} // namespace Pravik
