#include "hook/screenshot.h"

#include "hook/repainttracker.h"
#include "hook/toolkitsupport.h"

#include <QBackingStore>
#include <QBuffer>
#include <QChildEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygon>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace Pravik::ScreenGrab {

namespace {

// Set by input actions on the GUI thread, read by the grabs there.
bool s_pointerShown = false;
QPoint s_pointer;

QRect virtualGeometry()
{
    QRect rect;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        rect = rect.united(screen->geometry());
    return rect;
}

// Popups and tool windows lie above ordinary windows, and the active window above its peers.
int layer(const QWindow *window)
{
    const Qt::WindowType type = window->type();
    int rank = 0;
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        rank = 4;
    else if (type == Qt::Tool || type == Qt::Dialog || type == Qt::Sheet)
        rank = 2;
    if (window->isActive())
        rank += 1;
    return rank;
}

bool hasOpenGLChild(const QObject *widget)
{
    for (const QObject *child : widget->children()) {
        if (child->isWidgetType()
            && (child->inherits("QOpenGLWidget") || child->inherits("QQuickWidget") || hasOpenGLChild(child)))
            return true;
    }
    return false;
}

// What hasOpenGLContent answered for each top-level widget, until any widget gains or loses a
// child. A window gone and another at its address is only ever asked about after that
// window's children were added.
class OpenGLContentCache : public QObject
{
public:
    explicit OpenGLContentCache(QObject *parent)
        : QObject(parent)
    {
        parent->installEventFilter(this);
    }

    QHash<const QWidget *, bool> known;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) && watched->isWidgetType())
            known.clear();
        return false;
    }
};

// What a widget window last put on the screen, when its backing store is a plain picture in
// memory (the raster paint engine on every platform we run on). Drawing from it costs a
// fraction of painting the widget anew, which matters at 20 pictures a second on the
// application's thread. Null otherwise, and for a window with OpenGL content (QOpenGLWidget,
// QQuickWidget), which is composed at flush time and never lands in the backing store.
const QImage *backingStoreImage(QWindow *window)
{
    // Wayland's shared-memory store may hold no buffer between frames, and asking it for its
    // paint device then crashes the application.
    static const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland)
        return nullptr;
    QWidget *widget = QWidget::find(window->winId());
    if (!widget || hasOpenGLContent(widget))
        return nullptr;
    QBackingStore *store = widget->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    const auto *stored = static_cast<const QImage *>(device);
    const QRect visible(QPoint(), window->size() * window->devicePixelRatio());
    return stored->isNull() || !stored->rect().contains(visible) ? nullptr : stored;
}

// fresh: drawn now, also where a toolkit draws on a schedule of its own (a Qt Quick scene
// renders a little after what changed it), rather than as last shown.
QImage grabWindow(QWindow *window, bool fresh)
{
    if (ToolkitSupport *toolkit = fresh ? ToolkitSupport::forObject(window) : nullptr) {
        QString error;
        const QImage rendered = toolkit->grab(window, &error);
        if (!rendered.isNull())
            return rendered;
    }
    // A widget renders itself; anything else comes from the screen by window id.
    if (QWidget *widget = QWidget::find(window->winId()))
        return widget->grab().toImage();
    if (QScreen *screen = window->screen())
        return screen->grabWindow(window->winId()).toImage();
    return QImage();
}

QWindowList visibleWindows()
{
    QWindowList windows;
    const QWindowList all = QGuiApplication::topLevelWindows();
    for (QWindow *window : all) {
        if (window->isVisible() && window->type() != Qt::Desktop)
            windows.append(window);
    }
    std::stable_sort(windows.begin(), windows.end(), [](const QWindow *a, const QWindow *b) { return layer(a) < layer(b); });
    return windows;
}

// An arrow whose tip is at the point, black with a white rim, so that it stands out on light
// and dark windows alike. Drawn with whole pixels: a picture stays comparable pixel by pixel.
void drawPointer(QPainter &painter, QPoint tip)
{
    static const QPolygon arrow({{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow.translated(tip));
    painter.restore();
}

// windowsArea() of these windows.
QRect areaOf(const QWindowList &windows)
{
    QRect area;
    for (const QWindow *window : windows)
        area = area.united(window->geometry());
    if (area.isNull())
        return area;
    area.adjust(-WindowMargin, -WindowMargin, WindowMargin, WindowMargin);
    area.setWidth(area.width() + (area.width() & 1));
    area.setHeight(area.height() + (area.height() & 1));
    return area;
}

// pointer: with the pointer where the last input action left it; fresh as in grabWindow.
QImage compose(const QRect &area, const QWindowList &windows, bool pointer, bool fresh)
{
    if (area.isEmpty())
        return QImage();
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (QWindow *window : windows) {
        const QRect target(window->geometry().topLeft() - area.topLeft(), window->geometry().size());
        // Read in place, never shared: a reference to the store's picture would make its next
        // paint detach it, which breaks a store whose picture lives in shared memory.
        if (const QImage *stored = backingStoreImage(window)) {
            painter.drawImage(target, *stored, QRect(QPoint(), window->size() * window->devicePixelRatio()));
            continue;
        }
        const QImage picture = grabWindow(window, fresh);
        if (!picture.isNull())
            painter.drawImage(target, picture);
    }
    if (pointer && s_pointerShown && area.contains(s_pointer))
        drawPointer(painter, s_pointer - area.topLeft());
    painter.end();
    return image;
}

} // namespace

bool hasOpenGLContent(const QWidget *window)
{
    static QPointer<OpenGLContentCache> cache;
    if (!cache && QCoreApplication::instance())
        cache = new OpenGLContentCache(QCoreApplication::instance());
    if (!cache)
        return hasOpenGLChild(window);
    const auto known = cache->known.constFind(window);
    if (known != cache->known.constEnd())
        return known.value();
    return *cache->known.insert(window, hasOpenGLChild(window));
}

QImage composeScreen(QRect *geometry)
{
    const QRect desktop = virtualGeometry();
    if (geometry)
        *geometry = desktop;
    return compose(desktop, visibleWindows(), false, false);
}

QRect windowsArea()
{
    return areaOf(visibleWindows());
}

QImage grabApplication(QRect *geometry)
{
    const QWindowList windows = visibleWindows();
    QRect area = areaOf(windows);
    if (area.isNull())
        area = virtualGeometry();
    if (geometry)
        *geometry = area;
    return compose(area, windows, true, true);
}

qsizetype WindowsSnapshot::bytes() const
{
    qsizetype total = 0;
    for (const Window &window : windows)
        total += window.pixels.sizeInBytes();
    return total;
}

WindowsSnapshot snapshotApplication()
{
    WindowsSnapshot snapshot;
    const QWindowList windows = visibleWindows();
    snapshot.area = areaOf(windows);
    if (snapshot.area.isNull())
        snapshot.area = virtualGeometry();
    for (QWindow *window : windows) {
        const QRect target(window->geometry().topLeft() - snapshot.area.topLeft(), window->geometry().size());
        // A copy of its own: the store's next paint changes it in place.
        if (const QImage *stored = backingStoreImage(window)) {
            const QRect source(QPoint(), window->size() * window->devicePixelRatio());
            snapshot.windows.push_back({stored->copy(source), QRect(QPoint(), source.size()), target});
            continue;
        }
        const QImage picture = grabWindow(window, true);
        if (!picture.isNull())
            snapshot.windows.push_back({picture, picture.rect(), target});
    }
    snapshot.pointerShown = s_pointerShown;
    snapshot.pointer = s_pointer;
    return snapshot;
}

bool snapshotChange(WindowsSnapshot *previous, QRect *changed, QImage *pixels, const RepaintTracker *repaints)
{
    if (previous->windows.size() != 1)
        return false;
    WindowsSnapshot::Window &before = previous->windows.front();
    const QWindowList windows = visibleWindows();
    if (windows.size() != 1)
        return false;
    QWindow *window = windows.front();
    const QRect area = areaOf(windows);
    const QRect target(window->geometry().topLeft() - area.topLeft(), window->geometry().size());
    if (area != previous->area || target != before.target)
        return false;
    const QImage *stored = backingStoreImage(window);
    const QSize size = window->size() * window->devicePixelRatio();
    // The pictures' maker copies such pixels as they are, where composing would scale or blend.
    if (!stored || stored->format() != before.pixels.format() || before.source != before.pixels.rect()
        || size != before.pixels.size() || size != target.size() || !QRect(QPoint(), area.size()).contains(target)
        || (stored->format() != QImage::Format_RGB32 && stored->format() != QImage::Format_ARGB32_Premultiplied))
        return false;

    previous->pointerShown = s_pointerShown;
    previous->pointer = s_pointer;
    QRect within(QPoint(), size);
    if (repaints) {
        QRect repainted;
        if (repaints->changedArea(window, &repainted))
            within = within.intersected(repainted);
    }
    int top = -1;
    int bottom = -1;
    int left = within.right() + 1;
    int right = -1;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto *was = reinterpret_cast<const quint32 *>(before.pixels.constScanLine(y));
        const auto *now = reinterpret_cast<const quint32 *>(stored->constScanLine(y));
        if (std::memcmp(was + within.left(), now + within.left(), size_t(within.width()) * 4) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int first = within.left();
        while (was[first] == now[first])
            ++first;
        int last = within.right();
        while (was[last] == now[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) {
        *changed = QRect();
        *pixels = QImage();
        return true;
    }
    *changed = QRect(left, top, right - left + 1, bottom - top + 1);
    *pixels = stored->copy(*changed);
    for (int y = top; y <= bottom; ++y)
        std::memcpy(before.pixels.scanLine(y) + left * 4, stored->constScanLine(y) + left * 4,
                    size_t(changed->width()) * 4);
    return true;
}

QImage composeSnapshot(const WindowsSnapshot &snapshot)
{
    if (snapshot.area.isEmpty())
        return QImage();
    QImage image(snapshot.area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const WindowsSnapshot::Window &window : snapshot.windows)
        painter.drawImage(window.target, window.pixels, window.source);
    if (snapshot.pointerShown && snapshot.area.contains(snapshot.pointer))
        drawPointer(painter, snapshot.pointer - snapshot.area.topLeft());
    painter.end();
    return image;
}

QImage pointerImage(QPoint *tip)
{
    // The arrow and its rim stay within 2 pixels of its outline.
    *tip = QPoint(2, 2);
    QImage image(QSize(18, 26), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawPointer(painter, *tip);
    painter.end();
    return image;
}

QImage grabFramed(QRect *frame, QRect *geometry, bool fresh)
{
    const QWindowList shown = visibleWindows();
    const QRect windows = areaOf(shown);
    if (frame->isNull())
        *frame = windows.isNull() ? virtualGeometry() : windows;
    const QRect area = windows.isNull() || frame->contains(windows) ? *frame : frame->united(windows);
    if (geometry)
        *geometry = area;
    return compose(area, shown, true, fresh);
}

void notePointer(QPoint global)
{
    s_pointerShown = true;
    s_pointer = global;
}

void forgetPointer()
{
    s_pointerShown = false;
}

QImage grabScreen(QRect *geometry)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desktop = virtualGeometry();
        const QImage grabbed = screen->grabWindow(0, desktop.x(), desktop.y(), desktop.width(), desktop.height()).toImage();
        if (!grabbed.isNull()) {
            if (geometry)
                *geometry = desktop;
            return grabbed.convertToFormat(QImage::Format_RGB32);
        }
    }
    return composeScreen(geometry);
}

QImage grabObject(QObject *object, QString *error)
{
    if (ToolkitSupport *toolkit = ToolkitSupport::forObject(object); toolkit && !qobject_cast<QWindow *>(object))
        return toolkit->grab(object, error);
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        if (!widget->isVisible()) {
            *error = QStringLiteral("%1 is not visible").arg(QString::fromLatin1(object->metaObject()->className()));
            return QImage();
        }
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    if (auto *window = qobject_cast<QWindow *>(object)) {
        if (!window->isVisible()) {
            *error = QStringLiteral("%1 is not visible").arg(QString::fromLatin1(object->metaObject()->className()));
            return QImage();
        }
        const QImage image = grabWindow(window, false);
        if (image.isNull())
            *error = QStringLiteral("The window %1 could not be grabbed").arg(window->title());
        return image.convertToFormat(QImage::Format_RGB32);
    }
    *error = object ? QStringLiteral("%1 is neither a widget, a window nor a Qt Quick item: it has no picture")
                          .arg(QString::fromLatin1(object->metaObject()->className()))
                    : QStringLiteral("No object given");
    return QImage();
}

QByteArray fileBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace Pravik::ScreenGrab
