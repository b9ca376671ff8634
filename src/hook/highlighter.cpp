/*
 * Draws a red outline around a screen area, in a separate top-level window that takes no input and
 * no focus, and hides it once a timeout ends. show picks a QWidget-based Frame when the
 * application object is a QApplication, and a QRasterWindow-based WindowFrame otherwise. Each
 * frame is created on first use and reused for later highlights. A single-shot timer calls clear,
 * which hides whichever frame exists. Both frames carry the same object name and are marked
 * internal through ObjectFinder.
 */
#include "hook/highlighter.h"

#include "hook/objectfinder.h"

#include <QApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QWidget>

namespace Pravik {

namespace {

// Pen width in pixels; show grows the bounds by this on every side so the outline sits outside the
// highlighted area, e.g. bounds at 10,10 sized 100x50 give a frame at 7,7 sized 106x56.
constexpr int s_border = 3;

class Frame : public QWidget
{
public:
    Frame()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("pravik_highlight"));
        ObjectFinder::markInternal(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Qt::red, s_border));
        // Insets the outline so the wide pen is not clipped at the widget's edges.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
};

class WindowFrame : public QRasterWindow
{
public:
    WindowFrame()
    {
        setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                 | Qt::WindowDoesNotAcceptFocus);
        QSurfaceFormat format;
        // The alpha channel lets everything inside the outline stay transparent.
        format.setAlphaBufferSize(8);
        setFormat(format);
        setObjectName(QStringLiteral("pravik_highlight"));
        ObjectFinder::markInternal(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Source mode makes the transparent fill replace the pixels instead of blending over them,
        // so each paint starts fully transparent apart from the outline.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
        painter.setPen(QPen(Qt::red, s_border));
        painter.drawRect(QRect(QPoint(0, 0), size()).adjusted(1, 1, -2, -2));
    }
};

} // namespace

Highlighter::Highlighter()
{
    m_timer.setSingleShot(true);
    // show restarts this timer, so each new highlight gets its full duration before it is hidden.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { clear(); });
}

Highlighter::~Highlighter()
{
    // QPointer yields null if the frame was already destroyed elsewhere, and deleting null does
    // nothing.
    delete m_frame.data();
    delete m_windowFrame.data();
}

void Highlighter::show(const QRect &bounds, int milliseconds)
{
    const QRect geometry = bounds.adjusted(-s_border, -s_border, s_border, s_border);
    // qobject_cast tells a QApplication apart from a plain QGuiApplication, in which widgets
    // cannot be created.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (!m_frame)
            m_frame = new Frame;
        m_frame->setGeometry(geometry);
        m_frame->show();
        m_frame->raise();
    } else {
        if (!m_windowFrame)
            m_windowFrame = new WindowFrame;
        m_windowFrame->setGeometry(geometry);
        m_windowFrame->show();
        m_windowFrame->raise();
    }
    // A zero or negative duration, e.g. -5, falls back to DefaultMilliseconds.
    m_timer.start(milliseconds > 0 ? milliseconds : DefaultMilliseconds);
}

void Highlighter::clear()
{
    m_timer.stop();
    if (m_frame)
        m_frame->hide();
    if (m_windowFrame)
        m_windowFrame->hide();
}

bool Highlighter::isShown() const
{
    return (m_frame && m_frame->isVisible()) || (m_windowFrame && m_windowFrame->isVisible());
}

QRect Highlighter::frameGeometry() const
{
    // Geometry survives hide, so this reports the last highlight even when isShown is false.
    if (m_frame)
        return m_frame->geometry();
    return m_windowFrame ? m_windowFrame->geometry() : QRect();
}

} // namespace Pravik
