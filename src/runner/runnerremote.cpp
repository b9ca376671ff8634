// The runner's side of the remote object model: creating and installing it, the class
// announcements of the AUTs, and holding the models of AUTs that go while a call waits.

#include "runner/runner.h"

#include "objectmodel/inspector.h"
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
    // Not owned: destroyRemoteInspector resets this resolver before it deletes the inspector.
    explicit RemoteReferenceResolver(RemoteInspector *inspector)
        : m_inspector(inspector)
    {
    }
    // Turns the reply into a proxy of the remote model for the AUT appid.
    SharedPtr<Object> objectFromReply(const QVariant &reply, int appid) override
    {
        return m_inspector->objectFromReply(reply, appid);
    }
    int applicationIdOf(const Object &object) override
    {
        // Objects that are not RemoteObject proxies give -1, which objectApplicationId takes as
        // the current AUT.
        const auto *remote = dynamic_cast<const RemoteObject *>(&object);
        return remote ? remote->applicationContextId() : -1;
    }

private:
    RemoteInspector *m_inspector;
};

} // namespace

void Runner::installRemoteInspector()
{
    // A second install does nothing, so registerApplicationWithInspector may call this for every
    // AUT.
    if (m_remoteInspector)
        return;
    m_remoteInspector = new RemoteInspector(this, m_connections);
    m_objectModel.setModel(m_remoteInspector);
    m_remoteInspectorInstalled = true;
    // A resolver set from outside (tests) stays.
    if (!m_objectLookup.objectReferenceResolver()) {
        // The resolver is owned here, and destroyRemoteInspector clears the lookup's resolver only
        // when it is this one.
        m_remoteReferenceResolver = std::make_unique<RemoteReferenceResolver>(m_remoteInspector);
        m_objectLookup.setObjectReferenceResolver(m_remoteReferenceResolver.get());
    }
}

// Detaches the model and resolver only where they are still the ones installed here, then frees
// both.
void Runner::destroyRemoteInspector()
{
    if (!m_remoteInspector)
        return;
    if (m_objectModel.registry() == m_remoteInspector)
        m_objectModel.setModel(nullptr);
    if (m_objectLookup.objectReferenceResolver() == m_remoteReferenceResolver.get())
        m_objectLookup.setObjectReferenceResolver(nullptr);
    m_remoteReferenceResolver.reset();
    delete m_remoteInspector;
    m_remoteInspector = nullptr;
    m_remoteInspectorInstalled = false;
    // Holds end with the inspector, so a fresh one starts with none.
    m_objectModelHoldCount = 0;
}

void Runner::registerApplicationWithInspector(const SharedPtr<ApplicationContext> &context)
{
    installRemoteInspector();
    if (context)
        m_remoteInspector->registerApplication(context->appid);
}

void Runner::registerRemoteClasses(const QString &message, int appid, const QByteArray &data)
{
    // Announcements that arrive before any AUT registered are dropped, with only a debug trace.
    if (!m_remoteInspector) {
        qCDebug(remoteTrace).noquote() << message << "before any application was registered, skipping";
        return;
    }
    if (message == QLatin1String("registerGlobalMethod")) {
        m_remoteInspector->registerGlobalMethodAnnounced(appid, data);
        return;
    }
    // Classes and namespaces are read in the announcing AUT's context.
    const SharedPtr<ApplicationContext> context = findApplicationContext(appid);
    ScopedApplicationContext scope(this, context);
    // Every other message goes to registerClassesAnnounced, whose flag is true only for
    // "registerClasses".
    if (message == QLatin1String("registerNamespace"))
        m_remoteInspector->registerNamespaceAnnounced(appid, data);
    else
        m_remoteInspector->registerClassesAnnounced(appid, data, message == QLatin1String("registerClasses"));
}

void Runner::releaseObjectModelOf(const SharedPtr<ApplicationContext> &context)
{
    // While holds are open the model is only scheduled; releaseObjectModels frees it when the
    // count falls back to zero, and the eager shutdown below is skipped for it.
    if (m_objectModelHoldCount > 0) {
        if (m_remoteInspector)
            m_remoteInspector->scheduleForRemoval(context->appid);
        return;
    }
    if (m_remoteInspector)
        m_remoteInspector->freeModel(context->appid);
    // Set with "--config eagerAUTShutdown <aut> true".
    const Settings settings(Settings::Server);
    // The setting is looked up by the AUT's name, is false when unset, and needs a socket to
    // close.
    if (context->socket && settings.readBool(QStringLiteral("General"), QStringLiteral("/EagerAUTShutdown/%1").arg(context->name), false))
        context->socket->close();
}

bool Runner::holdObjectModels()
{
    // Without an inspector no hold is taken; false tells the caller not to release.
    if (!m_remoteInspectorInstalled)
        return false;
    ++m_objectModelHoldCount;
    return true;
}

bool Runner::releaseObjectModels()
{
    // An unmatched release returns false without touching the count. With two holds, the first
    // release leaves one and frees nothing; the second reaches zero and frees every model
    // scheduled meanwhile.
    if (!m_remoteInspectorInstalled || m_objectModelHoldCount <= 0)
        return false;
    if (--m_objectModelHoldCount == 0)
        m_remoteInspector->freeScheduledModels();
    return true;
}

} // namespace Pravik
