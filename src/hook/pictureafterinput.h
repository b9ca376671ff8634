#pragma once

#include <QObject>

#include <functional>

namespace Pravik {

// The picture owed after an input action, for the trace and the videos alike: taken once the
// events the action posted (its repaints) have run, and before the next action runs, however
// soon the runner's next request comes. From the application's own event loop it is taken at
// once; an action that has just started a nested loop (a modal dialog's) leaves it to that
// loop, which reaches it after the dialog's first paint. At most one picture is owed at a time.
class PictureAfterInput : public QObject
{
public:
    // take runs on the GUI thread, once for each picture owed.
    explicit PictureAfterInput(std::function<void()> take, QObject *parent = nullptr);

    // An input action has been answered: its picture is taken, now or from the nested loop.
    void inputHandled();
    // Owes a picture, taken when the event loop reaches it, after the events posted so far;
    // one already owed stands for both.
    void post();
    // The picture still owed, taken now, after what the event loop would have run before it.
    void takeOwed();
    // The picture still owed, taken now as the application is: for an application that is
    // quitting, whose posted events will not run.
    void takeOwedAsIs();
    void forget() { m_owed = false; }
    bool isOwed() const { return m_owed; }

protected:
    void customEvent(QEvent *event) override;

private:
    void take();

    std::function<void()> m_take;
    bool m_owed = false;
    // Its event is on its way; a picture owed again meanwhile needs no other.
    bool m_posted = false;
};

} // namespace Pravik
