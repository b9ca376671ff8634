#pragma once

#include "hook/classregistry.h"
#include "hook/hookdispatcher.h"
#include "hook/objectregistry.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QObject;

namespace Pravik {

class HookPeer;

// What a handler module works with. A module is one file with one function,
//     void registerXxxHandlers(HookContext &context);
// listed in handlermodules.cpp. It registers its calls and sends on the dispatcher, keeps
// its state in objects it owns through addCleanup or in the context's registries, and runs
// on the application's GUI thread only. Replies that name an object use reference(); a
// refusal the runner should see as a script error is setLastError() plus an invalid answer,
// not a failed call (a failed call makes the runner give the application up).
class HookContext
{
public:
    explicit HookContext(HookPeer *peer);
    ~HookContext();
    HookContext(const HookContext &) = delete;
    HookContext &operator=(const HookContext &) = delete;

    HookDispatcher &dispatcher() { return m_dispatcher; }
    ObjectRegistry &objects() { return m_objects; }
    ClassRegistry &classes() { return m_classes; }
    HookPeer *peer() const { return m_peer; }
    int applicationId() const;

    // "id,classId" for the object as its dynamic class; an invalid variant for null.
    QVariant reference(QObject *object);
    // A reference to a value: a QObject pointer in a variant becomes an object reference,
    // strings and numbers become objects of the value classes, anything else an object of
    // a class named after its type.
    QVariant valueReference(const QVariant &value);
    // The answer to "getProperty" and "invoke": the value's reference, and for a string,
    // number or bool also the value itself, as "objectToString" and its kin would give it,
    // in a list [reference, value]; the runner saves a round trip per read.
    QVariant valueReply(const QVariant &value);
    // The answer to "invoke" when there is no object to give (a void call, a refusal): the
    // list ["", last error], so that the runner need not ask whether the call worked.
    QVariant noObjectReply() const { return QVariantList{QString(), m_lastError}; }
    // The class an object id stands for now (its dynamic class, or a value's class); -1
    // for an unknown or destroyed id.
    int classIdOf(int objectId);

    // Settings the runner sends for the recorder and the naming of objects
    // ("setMouseTracking", "setUniqueProperty", ...), by request name; each holds the
    // arguments of the latest request, keyed by its first argument where it has one.
    QVariant setting(const QString &request, const QString &key = QString()) const;
    void setSetting(const QString &request, const QString &key, const QVariant &value);

    // Properties that a real name used and no object had, for the runner's hints: property
    // name to the real names that used it. Read and emptied by "getUnmatchedProperties".
    void noteUnmatchedProperty(const QString &property, const QString &realName);
    QVariantMap takeUnmatchedProperties();

    void setLastError(const QString &text) { m_lastError = text; }
    const QString &lastError() const { return m_lastError; }

    // Runs each time a test lets the application go (connection closed), newest first; a
    // module registers it once, with its handlers.
    void addCleanup(std::function<void()> cleanup);
    void runCleanups();

    // Runs each time the events of an input action have been handled and its answer is on
    // its way (a video takes a picture then); a module registers it once, with its handlers.
    void addInputListener(std::function<void()> listener);
    void inputHandled();
    // Runs right before the events of an input action are sent: what the previous action
    // left to be done after its answer (a trace picture) is done then at the latest.
    void addInputStartListener(std::function<void()> listener);
    void inputStarting();

    // What a module left in the application for one test case (files, settings); run when
    // the runner ends the test case.
    void addTestDataCleanup(std::function<void()> cleanup);
    void runTestDataCleanups();

    // Sends the records of classes first seen since the last call to the owner, so that the
    // runner knows them before it reads a reply that names them.
    void announcePendingClasses();

private:
    HookPeer *m_peer;
    HookDispatcher m_dispatcher;
    ObjectRegistry m_objects;
    ClassRegistry m_classes;
    QString m_lastError;
    QHash<QString, QVariant> m_settings;
    QMap<QString, QStringList> m_unmatched;
    std::vector<std::function<void()>> m_cleanups;
    std::vector<std::function<void()>> m_testDataCleanups;
    std::vector<std::function<void()>> m_inputListeners;
    std::vector<std::function<void()>> m_inputStartListeners;
};

} // namespace Pravik
