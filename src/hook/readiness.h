#pragma once

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>

class QObject;

namespace Pravik {

// Whether an object takes input now: shown, enabled, not covered by another window or
// blocked by a modal one, and at the same place as when it was last asked about. The
// place is compared across requests (the runner asks again after a pause), so the first
// request for an object that has not been seen yet answers "not yet" and nothing ever
// waits inside the application's event loop.
class Readiness
{
public:
    // True when ready; else false with the reason.
    bool isReady(QObject *object, QString *reason);
    // Remembers where the object is, as a first sighting for a later readiness check.
    void observe(QObject *object);
    void clear() { m_seen.clear(); }

private:
    struct Seen
    {
        QPointer<QObject> object;
        QRect bounds;
    };
    bool isStable(QObject *object);

    QHash<QObject *, Seen> m_seen;
};

} // namespace Pravik
