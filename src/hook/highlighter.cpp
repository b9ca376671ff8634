#include "hook/highlighter.h"

#include "hook/objectfinder.h"

#include <QPainter>
#include <QWidget>

namespace Pravik {

namespace {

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
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
};

} // namespace

Highlighter::Highlighter()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { clear(); });
}

Highlighter::~Highlighter()
{
    delete m_frame.data();
}

void Highlighter::show(const QRect &bounds, int milliseconds)
{
    if (!m_frame)
        m_frame = new Frame;
    m_frame->setGeometry(bounds.adjusted(-s_border, -s_border, s_border, s_border));
    m_frame->show();
    m_frame->raise();
    m_timer.start(milliseconds > 0 ? milliseconds : DefaultMilliseconds);
}

void Highlighter::clear()
{
    m_timer.stop();
    if (m_frame)
        m_frame->hide();
}

bool Highlighter::isShown() const
{
    return m_frame && m_frame->isVisible();
}

QRect Highlighter::frameGeometry() const
{
    return m_frame ? m_frame->geometry() : QRect();
}

} // namespace Pravik
