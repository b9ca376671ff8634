#pragma once

#include "runner/runnerexport.h"

#include "ipc/argumentlist.h"
#include "objectmodel/object.h"
#include "shared/sharedptr.h"

#include <QString>

namespace Pravik {

class AutConnections;
class Inspector;
class ObjectLookup;
class ObjectMaps;
class WaitClock;

// The wait behind every waitForObject* operation (see docs/object-waits.md): asks the AUT on
// the poll schedule until the object is there (and ready, where asked), the AUT is gone, or
// the time is up; then, when the user asked for it, the debugger pauses on the missing object.
// A failed wait answers null with the reason as the Inspector's last error.
class PRAVIK_RUNNER_EXPORT ObjectWaits
{
public:
    // Asks the AUTs over connections and looks objects up in objectModel; lookup makes
    // objects of their replies and words the errors with the script's symbolic names, which
    // maps hold.
    ObjectWaits(ObjectLookup &lookup, ObjectMaps &maps, AutConnections &connections, Inspector &objectModel)
        : m_lookup(lookup)
        , m_maps(maps)
        , m_connections(connections)
        , m_objectModel(objectModel)
    {
    }

    // An item is found by itemText, or by row and column when itemText is null. Without
    // waitReady the wait only asks whether the object exists.
    SharedPtr<Object> wait(bool isItem, const QString &name, const SharedPtr<Object> &object, bool checkReady,
                           const QString &itemText, int row, int column, int timeoutMs, bool waitReady);
    // Whether an object of that name exists now: one lookup, no wait and no reason kept,
    // so the AUT does not search for the closest objects either.
    bool exists(const QString &name);
    // The object-not-found pause of the debugger: false when the user chose to abort, or
    // when no debugger could ask.
    bool handleObjectNotFound(const QString &name, const QString &message);
    // For an item that did not show up: pauses only when its container is missing too.
    bool handleObjectNotFoundWithObjectCheck(const QString &name, const QString &shownName,
                                             const SharedPtr<Object> &container);
    // Not owned; null restores the own clock, which sleeps serving events.
    void setClock(WaitClock *clock) { m_clock = clock; }

private:
    // *lost when the AUT's connection is gone, *failed when the AUT did not answer on an
    // open connection (which ends the run).
    SharedPtr<Object> callForObject(int appid, const QString &function, const ArgumentList &args, bool *lost,
                                    bool *failed);
    // The AUT looks a name up plainly on every poll: when the wait fails on "not found", the
    // reason the user sees is asked for once, with the closest objects that exist.
    void nameClosestObjects(int appid, const QString &name);

    ObjectLookup &m_lookup;
    ObjectMaps &m_maps;
    AutConnections &m_connections;
    Inspector &m_objectModel;
    WaitClock *m_clock = nullptr;
};

} // namespace Pravik
