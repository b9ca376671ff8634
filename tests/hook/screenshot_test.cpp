#include "hook/screenshot.h"
#include "hooktestsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLWidget>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class ScreenshotTest : public Testing::HookFixture
{
protected:
    // A plain top-level square of one colour at a known place.
    static void paint(QWidget &widget, const QColor &colour, const QRect &geometry)
    {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, colour);
        widget.setPalette(palette);
        widget.setAutoFillBackground(true);
        widget.setGeometry(geometry);
        widget.show();
    }
};

TEST_F(ScreenshotTest, TheScreenIsComposedFromTheVisibleWindows)
{
    QWidget red;
    paint(red, Qt::red, QRect(100, 100, 60, 60));
    QWidget blue;
    paint(blue, Qt::blue, QRect(300, 200, 40, 40));
    QWidget hidden;
    paint(hidden, Qt::green, QRect(400, 300, 40, 40));
    hidden.hide();

    QRect geometry;
    const QImage screen = ScreenGrab::composeScreen(&geometry);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(geometry, QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(screen.size(), geometry.size());
    EXPECT_EQ(screen.pixelColor(130, 130), QColor(Qt::red));
    EXPECT_EQ(screen.pixelColor(320, 220), QColor(Qt::blue));
    EXPECT_EQ(screen.pixelColor(420, 320), QColor(Qt::black));
    EXPECT_EQ(screen.pixelColor(5, 5), QColor(Qt::black));

    // The desktop grab of the offscreen platform gives nothing, so the full grab composes too.
    const QImage grabbed = ScreenGrab::grabScreen();
    ASSERT_FALSE(grabbed.isNull());
    EXPECT_EQ(grabbed.pixelColor(130, 130), QColor(Qt::red));
}

// A video keeps the size of its first picture: the windows of later ones are shown in that
// area while they fit, and the area around all of them when they no longer do.
TEST_F(ScreenshotTest, AVideosPicturesKeepTheAreaOfTheFirstWhileTheWindowsFitInIt)
{
    const int margin = ScreenGrab::WindowMargin;
    QWidget red;
    paint(red, Qt::red, QRect(100, 100, 61, 40));
    QRect frame;
    QRect geometry;
    const QImage first = ScreenGrab::grabFramed(&frame, &geometry);
    // Even sides, as the encoder takes them.
    const QRect expected(100 - margin, 100 - margin, 62 + 2 * margin, 40 + 2 * margin);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(geometry, expected);
    EXPECT_EQ(first.size(), expected.size());
    EXPECT_EQ(first.pixelColor(margin + 5, margin + 5), QColor(Qt::red));

    red.resize(30, 30);
    const QImage smaller = ScreenGrab::grabFramed(&frame, &geometry);
    EXPECT_EQ(geometry, expected);
    EXPECT_EQ(smaller.size(), expected.size());
    EXPECT_EQ(smaller.pixelColor(margin + 45, margin + 5), QColor(Qt::black));

    QWidget blue;
    paint(blue, Qt::blue, QRect(300, 200, 40, 40));
    const QImage both = ScreenGrab::grabFramed(&frame, &geometry);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(geometry, QRect(100 - margin, 100 - margin, 240 + 2 * margin, 140 + 2 * margin));
    EXPECT_EQ(both.pixelColor(geometry.width() - margin - 5, geometry.height() - margin - 5), QColor(Qt::blue));

    // No window at all: the area of the video, empty.
    red.hide();
    blue.hide();
    const QImage none = ScreenGrab::grabFramed(&frame, &geometry);
    EXPECT_EQ(geometry, expected);
    EXPECT_EQ(none.pixelColor(margin + 5, margin + 5), QColor(Qt::black));
}

TEST_F(ScreenshotTest, RequestsAnswerTheScreenAndOneObjectsPicture)
{
    QWidget red;
    paint(red, Qt::red, QRect(50, 60, 30, 20));

    const QVariantMap desktop = value(QStringLiteral("desktopScreenshot")).toMap();
    const QImage screen = desktop.value(QStringLiteral("image")).value<QImage>();
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(desktop.value(QStringLiteral("geometry")).toRect(), QRect(QPoint(0, 0), screen.size()));
    EXPECT_EQ(screen.pixelColor(60, 70), QColor(Qt::red));

    const QVariant picture = value(QStringLiteral("grabObject"), {idOf(context.reference(&red))});
    const QImage image = picture.value<QImage>();
    EXPECT_EQ(image.size(), QSize(30, 20));
    EXPECT_EQ(image.pixelColor(15, 10), QColor(Qt::red));

    // The application's picture is its windows and a margin around them, not the screen; the
    // transform tells where it lies.
    const QVariantMap raw = value(QStringLiteral("rawScreenshot"), {0}).toMap();
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(qUncompress(raw.value(QStringLiteral("image")).toByteArray()), "BMP"));
    const int margin = ScreenGrab::WindowMargin;
    EXPECT_EQ(decoded.size(), QSize(30 + 2 * margin, 20 + 2 * margin));
    EXPECT_EQ(decoded.pixelColor(margin + 10, margin + 10), QColor(Qt::red));
    EXPECT_EQ(decoded.pixelColor(margin / 2, margin / 2), QColor(Qt::black));
    EXPECT_EQ(raw.value(QStringLiteral("transform")).toList(),
              (QVariantList{1.0, 0.0, 0.0, 1.0, double(50 - margin), double(60 - margin)}));
    EXPECT_EQ(raw.value(QStringLiteral("density")).toDouble(), 1.0);

    QObject plain;
    EXPECT_FALSE(value(QStringLiteral("grabObject"), {idOf(context.reference(&plain))}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("has no picture"))) << qPrintable(context.lastError());
    red.hide();
    EXPECT_FALSE(value(QStringLiteral("grabObject"), {idOf(context.reference(&red))}).isValid());
    EXPECT_TRUE(context.lastError().contains(QLatin1String("not visible"))) << qPrintable(context.lastError());
}

// Kept between pictures, the answer follows widgets composed with OpenGL as they come and go
// anywhere in the window.
TEST(ScreenGrabOpenGLTest, OpenGLContentIsNoticedAsWidgetsComeAndGo)
{
    QWidget window;
    auto *inner = new QWidget(&window);
    EXPECT_FALSE(ScreenGrab::hasOpenGLContent(&window));
    auto *added = new QOpenGLWidget(inner);
    EXPECT_TRUE(ScreenGrab::hasOpenGLContent(&window)) << "added";
    delete added;
    EXPECT_FALSE(ScreenGrab::hasOpenGLContent(&window)) << "deleted";
    QOpenGLWidget moved;
    EXPECT_FALSE(ScreenGrab::hasOpenGLContent(&window));
    moved.setParent(inner);
    EXPECT_TRUE(ScreenGrab::hasOpenGLContent(&window)) << "moved in";
    moved.setParent(nullptr);
    EXPECT_FALSE(ScreenGrab::hasOpenGLContent(&window)) << "moved out";
}

} // namespace
} // namespace Pravik
