#pragma once

#include "objectmodel/lasterrorstore.h"
#include "objectmodel/membercalls.h"
#include "objectmodel/objectregistry.h"
#include "objectmodel/recordingsettings.h"
#include "objectmodel/valuefactory.h"
#include "runner/remoteinspectorinfo.h"
#include "runner/runnerexport.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <functional>
#include <map>
#include <optional>
#include <memory>

namespace Pravik {

class ApplicationContexts;
class AutConnections;
class RemoteObjectModel;
struct RunConfiguration;
struct ScriptEventHandlers;

// The object model of the applications under test as the runner sees it: every query
// becomes a request to the current application over the runner's connections, and each
// application's namespaces and classes are mirrored here (read in bulk once, extended by
// the application's announcements) together with a cache of object proxies. One exists per
// runner; the runner installs it into the Inspector.
class PRAVIK_RUNNER_EXPORT RemoteInspector : public ObjectRegistry,
                                             public ValueFactory,
                                             public MemberCalls,
                                             public RecordingSettings,
                                             public LastErrorStore
{
public:
    // Asks the current application of contexts over connections. A script's handlers of
    // crashes and timeouts go to handlers; a reply that makes no sense ends the run through
    // communicationBroken. Everything given outlives the inspector but communicationBroken,
    // which it keeps.
    RemoteInspector(RemoteObjectModel &model, AutConnections &connections, const ApplicationContexts &contexts,
                    const RunConfiguration &config, ScriptEventHandlers &handlers,
                    std::function<void()> communicationBroken);
    ~RemoteInspector() override;
    RemoteInspector(const RemoteInspector &) = delete;
    RemoteInspector &operator=(const RemoteInspector &) = delete;

    // The instance, null when there is none.
    static RemoteInspector *self();
    // The service that made it, which holds the models of AUTs that went meanwhile.
    RemoteObjectModel &model() const { return m_model; }
    AutConnections &connections() const { return m_connections; }

    // ObjectRegistry
    int numObjects() override;
    SharedPtr<Object> objectByName(const QString &name) override;
    SharedPtr<Object> objectByIndex(int index) override;
    ObjectList objects() override;
    SharedPtr<Object> findObject(const QString &realName) override;
    SharedPtr<Object> findObjectPlainly(const QString &realName) override;
    QMap<QString, QStringList> unmatchedProperties() override;
    int numClasses() override;
    Class *classByName(const QString &name) override;
    Class *classById(int id) override;
    void registerClass(Class *cls) override;
    int numNamespaces() override;
    Namespace *namespaceByName(const QString &name) override;
    Namespace *namespaceById(int id) override;
    Namespace *namespaceByQualifiedName(const QString &qualifiedName) override;
    void registerNamespace(Namespace *nameSpace) override;

    // ValueFactory
    SharedPtr<Object> createStringListPrimitive(const QStringList &value) override;
    SharedPtr<Object> createStringPrimitive(const QString &value) override;
    SharedPtr<Object> createDoublePrimitive(double value) override;
    SharedPtr<Object> createBoolPrimitive(bool value) override;
    SharedPtr<Object> createLongPrimitive(int value) override;
    SharedPtr<Object> createInt64Primitive(qint64 value) override;
    SharedPtr<Object> createIntPrimitive(int value) override;
    SharedPtr<Object> createNull(const QString &className) override;
    SharedPtr<Object> voidObject() override;

    // MemberCalls
    SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments) override;
    SharedPtr<Object> getProperty(const Property &property, Object *instance) override;
    bool setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value) override;
    SharedPtr<Object> construct(const Constructor &constructor, const ObjectList &arguments) override;
    QVariant callFunction(const QString &name, const QVariantList &arguments) override;
    void sendEvent(int eventTypeId, const SharedPtr<Object> &target, const ObjectList &arguments) override;
    bool compareObjects(const SharedPtr<Object> &a, const SharedPtr<Object> &b) override;

    // RecordingSettings
    void addPropertyDelegate(const QString &className, const QStringList &properties) override;
    void setUniqueProperty(const QString &className, const QString &property) override;
    void setExtensionCode(const QString &code) override;
    void setMouseTracking(const QString &className, bool on) override;
    void setRecordMouseDrag(const QString &className, bool on) override;
    void setAllowKeyEventCompression(const QString &className, bool on) override;
    void enableEventCompression(const QString &className, bool on) override;
    void setRecorderFilter(const QString &className, const QString &filter) override;
    bool installEventHandler(const SharedPtr<Object> &object, const QString &event, const QString &handler) override;
    bool uninstallEventHandler(const SharedPtr<Object> &object, const QString &event, const QString &handler) override;
    bool installClassEventHandler(const QString &className, const QString &event, const QString &handler) override;
    bool uninstallClassEventHandler(const QString &className, const QString &event, const QString &handler) override;
    bool installGlobalEventHandler(const QString &event, const QString &handler) override;
    bool uninstallGlobalEventHandler(const QString &event, const QString &handler) override;

    // LastErrorStore
    void setLastError(const FunctionCallResult<void> &error) override;
    FunctionCallResult<void> lastError() override;

    // A reply naming an object of application appId, as a proxy; null for an invalid
    // variant, a gone application, and a malformed reference (which raises error -8). A
    // known value spares asking a value object for it.
    SharedPtr<Object> objectFromReply(const QVariant &reply, int appId, const QVariant &knownValue = QVariant());
    // The class or namespace of that id; null for a gone application or an unknown id.
    Class *type(qint32 classId, int appId);
    Namespace *nameSpace(qint32 id, int appId);

    // Fetches the application's namespaces, then its classes, once; false for a gone
    // application or a reply that is no class data.
    bool requestAllClasses(int appId);
    bool requestNamespaces(int appId);
    // A new application: its model starts unknown.
    void registerApplication(int appId);

    // What the applications announce after the bulk read. Dropped while the bulk read has
    // not been asked for: it brings them.
    void registerClassesAnnounced(int appId, const QByteArray &data, bool several);
    void registerNamespaceAnnounced(int appId, const QByteArray &data);
    void registerGlobalMethodAnnounced(int appId, const QByteArray &data);

    // A proxy went: forget it and let the application free the object.
    void remoteObjectDestroyed(int appId, qint32 objectId);
    // Takes the proxy out of the cache without telling the application.
    void forgetObject(int appId, qint32 objectId, const RemoteObject *proxy);
    // Asks the server to end the application's processes.
    void killProcesses(int appId);
    // The application failed a request: the failure becomes the last error, its model dead,
    // and the server ends its processes.
    void applicationFailed(int appId, const FunctionCallResult<void> &failure);

    // Life cycle of an application's model once the application has gone.
    void markDead(int appId);
    void scheduleForRemoval(int appId);
    void freeModel(int appId);
    void freeScheduledModels();
    bool isFreed(int appId) const { return m_freed.contains(appId); }
    bool isScheduled(int appId) const { return m_scheduled.contains(appId); }

    // The model of appId: the dead placeholder for -1 and freed ids, a new unknown one for
    // an id not seen yet.
    RemoteInspectorInfo &info(int appId);
    // The current application's id.
    int currentAppId() const;

private:
    RemoteInspectorInfo *existingInfo(int appId);
    bool readNamespaceData(const QByteArray &data, RemoteInspectorInfo &info);
    bool readClassData(const QByteArray &data, RemoteInspectorInfo &info);
    // A request to the current application; invalid, without sending, when its model is dead.
    QVariant callCurrent(const QString &name, const QList<QVariant> &arguments);
    // "objectFind"; withClosest: the reason names the closest objects that exist.
    SharedPtr<Object> find(const QString &realName, bool withClosest);
    SharedPtr<Object> objectCall(const QString &name, const QList<QVariant> &arguments,
                                 const QVariant &knownValue = QVariant());
    void callSetting(const QString &name, const QList<QVariant> &arguments);
    bool boolCall(const QString &name, const QList<QVariant> &arguments);
    ObjectList objectList(const QVariant &reply, int appId, const char *caller);

    // The serial the application's connection gives its next call; 0 without a connection.
    quint32 nextSerial(int appId) const;

    static RemoteInspector *s_self;

    RemoteObjectModel &m_model;
    AutConnections &m_connections;
    const ApplicationContexts &m_contexts;
    const RunConfiguration &m_config;
    ScriptEventHandlers &m_handlers;
    std::function<void()> m_communicationBroken;
    std::map<int, std::unique_ptr<RemoteInspectorInfo>> m_infos;
    RemoteInspectorInfo m_deadInfo;
    QSet<int> m_freed;
    QSet<int> m_scheduled;
    // A failure seen here rather than in an application.
    FunctionCallResult<void> m_lastError;
    // The last error an application sent along with an answer that holds no object: it
    // stands for "getLastError" until anything else is asked of that application.
    struct AnsweredError
    {
        int appId = -1;
        quint32 nextSerial = 0;
        ErrorCode code = ErrorCode::Failed;
        QString text;
    };
    std::optional<AnsweredError> m_answeredError;
    // The kind of the error last handed to an application, which keeps only its text: it
    // holds while nothing else is asked of that application.
    struct PostedError
    {
        int appId = -1;
        quint32 nextSerial = 0;
        ErrorCode code = ErrorCode::None;
    };
    std::optional<PostedError> m_postedError;
};

} // namespace Pravik
