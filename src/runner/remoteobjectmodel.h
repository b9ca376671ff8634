#pragma once

#include "runner/runnerexport.h"

#include "interpreter/applicationcontext.h"
#include "shared/sharedptr.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace Pravik {

class ApplicationContexts;
class AutConnections;
class Inspector;
class ObjectLookup;
class ObjectReferenceResolver;
class RemoteInspector;
struct RunConfiguration;
struct ScriptEventHandlers;

// The run's side of the remote object model: the RemoteInspector made once and installed
// into the Inspector, what the AUTs announce of their classes, and the models of AUTs that
// went away while a call held them.
class PRAVIK_RUNNER_EXPORT RemoteObjectModel
{
public:
    // It hears the AUTs' class announcements over connections until it goes. The lookup gets
    // its reference resolver; objectModel is where it is installed; the
    // configuration, the script's event handlers and communicationBroken (the fatal end of a
    // reply that makes no sense) are handed on to the RemoteInspector. Everything given
    // outlives the service.
    RemoteObjectModel(AutConnections &connections, ApplicationContexts &contexts, ObjectLookup &lookup,
                      Inspector &objectModel, const RunConfiguration &config, ScriptEventHandlers &handlers,
                      std::function<void()> communicationBroken);
    ~RemoteObjectModel();
    RemoteObjectModel(const RemoteObjectModel &) = delete;
    RemoteObjectModel &operator=(const RemoteObjectModel &) = delete;

    // Creates the remote object model once and installs it into the Inspector.
    void install();
    // Uninstalls and deletes it; proxies that outlive it go quietly.
    void uninstall();
    // Null until install().
    RemoteInspector *inspector() const { return m_inspector; }
    // Where it is installed: the process's object model, which outlives the classes and
    // proxies it makes.
    Inspector &objectModel() const { return m_objectModel; }

    // Tells the remote object model about a new AUT, installing it first when needed.
    void registerApplication(const SharedPtr<ApplicationContext> &context);
    // An AUT's "registerClasses", "registerNamespace" or "registerGlobalMethod".
    void registerAnnounced(const QString &message, int appid, const QByteArray &data);
    // The model of an AUT whose context is being removed: kept while models are held,
    // else dropped, and the connection closed at once when the user asked for that.
    void releaseModelOf(const SharedPtr<ApplicationContext> &context);

    // While held, the object models of AUTs that went away stay readable; false while no
    // remote inspector is installed.
    bool hold();
    bool release();
    int holdCount() const { return m_holdCount; }

private:
    AutConnections &m_connections;
    ApplicationContexts &m_contexts;
    ObjectLookup &m_lookup;
    Inspector &m_objectModel;
    const RunConfiguration &m_config;
    ScriptEventHandlers &m_handlers;
    std::function<void()> m_communicationBroken;
    RemoteInspector *m_inspector = nullptr;
    // The remote object model's resolver, installed with it.
    std::unique_ptr<ObjectReferenceResolver> m_resolver;
    int m_holdCount = 0;
};

} // namespace Pravik
