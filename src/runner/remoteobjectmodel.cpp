// The run's side of the remote object model: creating and installing it, the class
// announcements of the AUTs, and holding the models of AUTs that go while a call waits.

#include "runner/remoteobjectmodel.h"

#include "objectmodel/inspector.h"
#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/objectlookup.h"
#include "runner/objectreferenceresolver.h"
#include "runner/remoteinspector.h"
#include "runner/remoteobject.h"
#include "runner/remotetrace.h"
#include "runner/runnersocketinterface.h"
#include "shared/settings.h"

namespace Pravik {

namespace {

// Object references in the answers of object waits become the remote model's proxies.
class RemoteReferenceResolver : public ObjectReferenceResolver
{
public:
    explicit RemoteReferenceResolver(RemoteInspector *inspector)
        : m_inspector(inspector)
    {
    }
    // Passes no known value, so a value object's value comes from the reply or its own request.
    SharedPtr<Object> objectFromReply(const QVariant &reply, int appid) override
    {
        return m_inspector->objectFromReply(reply, appid);
    }
    // Gives -1 for objects that are not remote proxies.
    int applicationIdOf(const Object &object) override
    {
        const auto *remote = dynamic_cast<const RemoteObject *>(&object);
        return remote ? remote->applicationContextId() : -1;
    }

private:
    RemoteInspector *m_inspector;
};

// What the AUTs announce of their classes and namespaces after the bulk read.
const char *const announcements[] = {"registerClass", "registerNamespace", "registerGlobalMethod", "registerClasses"};

// A missing argument becomes an invalid variant, so toInt gives 0 and toByteArray gives empty
// data. For example, a registerClass carrying only an id is read with empty class data.
QVariant argumentAt(const ArgumentList &args, int index)
{
    return index < args.size() ? args.at(index) : QVariant();
}

} // namespace

RemoteObjectModel::RemoteObjectModel(AutConnections &connections, ApplicationContexts &contexts, ObjectLookup &lookup,
                                     Inspector &objectModel, const RunConfiguration &config,
                                     ScriptEventHandlers &handlers, std::function<void()> communicationBroken)
    : m_connections(connections)
    , m_contexts(contexts)
    , m_lookup(lookup)
    , m_objectModel(objectModel)
    , m_config(config)
    , m_handlers(handlers)
    , m_communicationBroken(std::move(communicationBroken))
{
    // Each announcement name is routed to registerAnnounced with the application id first and the
    // data second.
    for (const char *name : announcements) {
        m_connections.route(name, 0, 0, nullptr, [this](const AutConnections::IncomingSend &message) {
            registerAnnounced(message.name, argumentAt(message.args, 0).toInt(), argumentAt(message.args, 1).toByteArray());
        });
    }
}

RemoteObjectModel::~RemoteObjectModel()
{
    // The routes are removed before the inspector goes, since the handlers capture this.
    for (const char *name : announcements)
        m_connections.unroute(name);
    uninstall();
}

// Idempotent. The inspector is created on first use, which is the first registered application.
void RemoteObjectModel::install()
{
    if (m_inspector)
        return;
    m_inspector = new RemoteInspector(*this, m_connections, m_contexts, m_config, m_handlers, m_communicationBroken);
    m_objectModel.setModel(m_inspector);
    // A resolver set from outside (tests) stays.
    if (!m_lookup.objectReferenceResolver()) {
        m_resolver = std::make_unique<RemoteReferenceResolver>(m_inspector);
        m_lookup.setObjectReferenceResolver(m_resolver.get());
    }
}

// The model and the resolver are cleared only while they are still the installed ones. Resetting
// the hold count makes a later release() return false.
void RemoteObjectModel::uninstall()
{
    if (!m_inspector)
        return;
    if (m_objectModel.registry() == m_inspector)
        m_objectModel.setModel(nullptr);
    if (m_lookup.objectReferenceResolver() == m_resolver.get())
        m_lookup.setObjectReferenceResolver(nullptr);
    m_resolver.reset();
    delete m_inspector;
    m_inspector = nullptr;
    m_holdCount = 0;
}

void RemoteObjectModel::registerApplication(const SharedPtr<ApplicationContext> &context)
{
    // Installs even for a null context, which then registers nothing.
    install();
    if (context)
        m_inspector->registerApplication(context->appid);
}

// Announcements that arrive before install are dropped with a debug line. Global methods are
// handled without entering an application context.
void RemoteObjectModel::registerAnnounced(const QString &message, int appid, const QByteArray &data)
{
    if (!m_inspector) {
        qCDebug(remoteTrace).noquote() << message << "before any application was registered, skipping";
        return;
    }
    if (message == QLatin1String("registerGlobalMethod")) {
        m_inspector->registerGlobalMethodAnnounced(appid, data);
        return;
    }
    // Classes and namespaces are read in the announcing AUT's context.
    ScopedApplicationContext scope(m_contexts, m_contexts.find(appid));
    if (message == QLatin1String("registerNamespace"))
        m_inspector->registerNamespaceAnnounced(appid, data);
    else
        m_inspector->registerClassesAnnounced(appid, data, message == QLatin1String("registerClasses"));
}

// While a hold is active, the model is only scheduled, and the early return skips the socket
// close. Otherwise it is freed at once. context must not be null, since it is dereferenced without
// a check.
void RemoteObjectModel::releaseModelOf(const SharedPtr<ApplicationContext> &context)
{
    if (m_holdCount > 0) {
        if (m_inspector)
            m_inspector->scheduleForRemoval(context->appid);
        return;
    }
    if (m_inspector)
        m_inspector->freeModel(context->appid);
    // Set with "--config eagerAUTShutdown <aut> true".
    const Settings settings(Settings::Server);
    if (context->socket
        && settings.readBool(QStringLiteral("General"), QStringLiteral("/EagerAUTShutdown/%1").arg(context->name),
                             false))
        context->socket->close();
}

// Holds nest: each successful hold needs one release. Without an inspector nothing is counted and
// false is returned.
bool RemoteObjectModel::hold()
{
    if (!m_inspector)
        return false;
    ++m_holdCount;
    return true;
}

// An unbalanced release returns false and changes nothing. The last release frees every model
// scheduled while held.
bool RemoteObjectModel::release()
{
    if (!m_inspector || m_holdCount <= 0)
        return false;
    if (--m_holdCount == 0)
        m_inspector->freeScheduledModels();
    return true;
}

} // namespace Pravik
