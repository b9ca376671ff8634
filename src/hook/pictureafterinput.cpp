#include "hook/pictureafterinput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <utility>

namespace Pravik {

namespace {

constexpr int PictureEvent = QEvent::User + 101;

} // namespace

PictureAfterInput::PictureAfterInput(std::function<void()> take, QObject *parent)
    : QObject(parent)
    , m_take(std::move(take))
{
}

void PictureAfterInput::inputHandled()
{
    takeOwed();
    if (QThread::currentThread()->loopLevel() > 1) {
        post();
        return;
    }
    // What the loop would have run before a posted picture (the action's repaints), run now:
    // no turn of the loop and no wake-up of its own, and no request of the runner in between.
    QCoreApplication::sendPostedEvents();
    take();
}

void PictureAfterInput::post()
{
    m_owed = true;
    if (m_posted)
        return;
    m_posted = true;
    // Below the priority of the repaints that the action's events posted (low), so that the
    // picture shows what they paint.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(PictureEvent)), Qt::LowEventPriority - 1);
}

void PictureAfterInput::takeOwed()
{
    if (!m_owed)
        return;
    // Its own event among them.
    QCoreApplication::sendPostedEvents();
    if (m_owed)
        take();
}

void PictureAfterInput::takeOwedAsIs()
{
    if (m_owed)
        take();
}

void PictureAfterInput::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(PictureEvent)) {
        QObject::customEvent(event);
        return;
    }
    m_posted = false;
    if (m_owed)
        take();
}

void PictureAfterInput::take()
{
    m_owed = false;
    m_take();
}

} // namespace Pravik
