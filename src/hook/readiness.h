#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

namespace Pravik {

// Whether an object takes input now: shown, enabled, not covered by another window or
// blocked by a modal one, and settled: its place has not changed for SettleMs. Moves and
// resizes of shown widgets and windows are watched from the moment the readiness check
// exists, so an object that has been still all along (or has just come up in place) is
// ready at once; an object that has just moved, or whose place the hook cannot watch (a Qt
// Quick item, an item of a view), is judged again after the rest of the settle time,
// within the same request.
class Readiness : public QObject
{
public:
    // About two frames: a window being laid out or animated changes within that time.
    static constexpr int SettleMs = 30;
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    enum class State { Ready, NotReady, Settling };
    struct Verdict
    {
        State state = State::NotReady;
        QString reason;
        // Settling: how long until the object has been still for the settle time.
        int waitMs = 0;
    };

    // Without a clock, the monotonic clock of the process.
    explicit Readiness(Clock clock = Clock());
    ~Readiness() override;

    // The verdict now. When final is set, an object still within its settle time is not
    // ready ("still moving") rather than settling.
    Verdict check(QObject *object, bool final = false);
    void clear() { m_seen.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Seen
    {
        QPointer<QObject> object;
        QRect bounds;
        // When the object was first seen at these bounds.
        qint64 since = 0;
    };
    bool isShown(QObject *object, QString *reason) const;
    // The last time the object's place changed as far as watched events tell: a move,
    // resize or show of the widget or window it is drawn in, or of one they are in.
    qint64 lastWatchedChange(QObject *object) const;
    // The time the object was first seen where it is now; now for an object not seen here
    // before.
    qint64 sampledSince(QObject *object, qint64 now);

    Clock m_clock;
    QHash<QObject *, qint64> m_changed;
    QHash<QObject *, Seen> m_seen;
};

} // namespace Pravik
