// The operations of the remote object model: each is a request to the
// current application, or a lookup in the mirror of its model.

#include "runner/remoteinspector.h"

#include "ipc/ipc.h"
#include "objectmodel/class.h"
#include "objectmodel/constructor.h"
#include "objectmodel/inspector.h"
#include "runner/remoteobjectmodel.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/property.h"
#include "runner/remoteclass.h"
#include "runner/remoteobject.h"
#include "runner/remotetrace.h"
#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/scripteventhandlers.h"
#include "runner/runnersocketinterface.h"

#include <QDebug>

namespace Pravik {

// Only warnings and above are shown by default; the debug lines for registered classes and
// namespaces need this category enabled.
Q_LOGGING_CATEGORY(remoteTrace, "pravik.runner.remote", QtWarningMsg)

RemoteInspector *RemoteInspector::s_self = nullptr;

RemoteInspector::RemoteInspector(RemoteObjectModel &model, AutConnections &connections,
                                 const ApplicationContexts &contexts, const RunConfiguration &config,
                                 ScriptEventHandlers &handlers, std::function<void()> communicationBroken)
    : m_model(model)
    , m_connections(connections)
    , m_contexts(contexts)
    , m_config(config)
    , m_handlers(handlers)
    , m_communicationBroken(std::move(communicationBroken))
{
    // m_deadInfo stands in for an application that is not there: its counts read Dead rather than
    // Unknown, and its namespaces count as already requested.
    m_deadInfo.nClasses = RemoteInspectorInfo::Dead;
    m_deadInfo.nNamespaces = RemoteInspectorInfo::Dead;
    m_deadInfo.namespacesRequested = true;
    Object::registerClassOfTheDead();
    // self() returns the most recently constructed inspector.
    s_self = this;
}

RemoteInspector::~RemoteInspector()
{
    // Proxies that scripts still hold go quietly: there is nobody left to tell.
    for (auto &entry : m_infos) {
        // Each info's objects list holds the proxies handed out for that application; each one is
        // invalidated.
        for (RemoteObject *proxy : qAsConst(entry.second->objects))
            proxy->invalidate();
    }
    // Only this inspector's own registration is cleared, so a newer inspector's pointer stays in
    // place.
    if (s_self == this)
        s_self = nullptr;
}

RemoteInspector *RemoteInspector::self()
{
    return s_self;
}

int RemoteInspector::currentAppId() const
{
    const SharedPtr<ApplicationContext> current = m_contexts.current();
    // -1 when no application context is current; info(-1) is then expected to read as dead.
    return current ? current->appid : -1;
}

QVariant RemoteInspector::callCurrent(const QString &name, const QList<QVariant> &arguments)
{
    const int appId = currentAppId();
    // No request is sent to a dead application. The failure is stored locally, where lastError()
    // ranks it above anything an application says.
    if (info(appId).isDead()) {
        m_lastError = FunctionCallResult<void>::failure(
            QStringLiteral("Cannot ask for %1: no application is running").arg(name));
        return QVariant();
    }
    return m_connections.call(appId, name, arguments);
}

SharedPtr<Object> RemoteInspector::objectCall(const QString &name, const QList<QVariant> &arguments,
                                              const QVariant &knownValue)
{
    // The id is read before the call so that the reply's objects are attributed to the application
    // that was asked.
    const int appId = currentAppId();
    return objectFromReply(callCurrent(name, arguments), appId, knownValue);
}

void RemoteInspector::callSetting(const QString &name, const QList<QVariant> &arguments)
{
    // The reply is discarded; failures show only through lastError().
    callCurrent(name, arguments);
}

bool RemoteInspector::boolCall(const QString &name, const QList<QVariant> &arguments)
{
    // An invalid reply, such as one from a dead application, converts to false.
    return callCurrent(name, arguments).toBool();
}

ObjectList RemoteInspector::objectList(const QVariant &reply, int appId, const char *caller)
{
    ObjectList list;
    // An invalid reply gives an empty list without a warning, since its failure has already been
    // recorded elsewhere.
    if (!reply.isValid())
        return list;
    // Both list types are accepted, and each element is read as a string reference that
    // objectFromReply turns into an object.
    if (reply.userType() != QMetaType::QStringList && reply.userType() != QMetaType::QVariantList) {
        qCWarning(remoteTrace).noquote() << caller << "IPC call returned unexpected variant type" << reply.typeName();
        return list;
    }
    const QStringList references = reply.toStringList();
    for (const QString &reference : references)
        list.append(objectFromReply(reference, appId));
    return list;
}

int RemoteInspector::numObjects()
{
    return callCurrent(QStringLiteral("numObjects"), {0}).toInt();
}

SharedPtr<Object> RemoteInspector::objectByName(const QString &name)
{
    return objectCall(QStringLiteral("objectByName"), {0, name});
}

SharedPtr<Object> RemoteInspector::objectByIndex(int index)
{
    return objectCall(QStringLiteral("objectByIndex"), {0, index});
}

ObjectList RemoteInspector::objects()
{
    const int appId = currentAppId();
    return objectList(callCurrent(QStringLiteral("objects"), {}), appId, "RemoteInspector::objects():");
}

SharedPtr<Object> RemoteInspector::findObject(const QString &realName)
{
    return find(realName, true);
}

SharedPtr<Object> RemoteInspector::findObjectPlainly(const QString &realName)
{
    return find(realName, false);
}

SharedPtr<Object> RemoteInspector::find(const QString &realName, bool withClosest)
{
    const int appId = currentAppId();
    // Without the closest match, a second argument of false is sent; with it, only the name goes.
    SharedPtr<Object> found = objectCall(QStringLiteral("objectFind"), withClosest ? QList<QVariant>{realName}
                                                                                  : QList<QVariant>{realName, false});
    // The application answered that nothing matches, rather than failing to answer.
    if (!found && m_answeredError && m_answeredError->appId == appId && m_answeredError->nextSerial == nextSerial(appId))
        m_answeredError->code = ErrorCode::ObjectNotFound;
    return found;
}

int RemoteInspector::numClasses()
{
    RemoteInspectorInfo &current = info(currentAppId());
    // The count is cached per application. A bad reply returns 0 without caching, so the next call
    // asks again.
    if (current.nClasses != RemoteInspectorInfo::Unknown)
        return current.nClasses;
    const QVariant reply = m_connections.call(current.appId, QStringLiteral("numClasses"), {});
    bool ok = false;
    const int count = reply.toInt(&ok);
    // The type check rejects replies that merely convert; a string "5" passes toInt but still
    // counts as unexpected.
    if (!ok || (reply.userType() != QMetaType::Int && reply.userType() != QMetaType::UInt)) {
        qCWarning(remoteTrace).noquote() << "RemoteInspector::numClasses():"
                                         << "IPC call returned unexpected variant type" << reply.typeName();
        return 0;
    }
    current.nClasses = count;
    return count;
}

Class *RemoteInspector::classByName(const QString &name)
{
    const int appId = currentAppId();
    // The whole class list is loaded before any lookup; nullptr when that fails.
    if (!requestAllClasses(appId))
        return nullptr;
    return info(appId).types->registry.resolveClass(name);
}

Class *RemoteInspector::classById(int id)
{
    return type(id, currentAppId());
}

void RemoteInspector::registerClass(Class *cls)
{
    RemoteInspectorInfo &current = info(currentAppId());
    // When there is nowhere to register the class, it is deleted here, so callers hand over
    // ownership in every case.
    if (!cls || current.isDead() || !current.types) {
        delete cls;
        return;
    }
    QString problem;
    // When the registry refuses the class, the reason is only logged.
    if (!current.types->registry.addClass(cls, &problem)) {
        qCWarning(remoteTrace).noquote() << "RemoteInspector::registerClass():" << problem;
        return;
    }
    qCDebug(remoteTrace).noquote() << "Registered class" << cls->name();
}

int RemoteInspector::numNamespaces()
{
    RemoteInspectorInfo &current = info(currentAppId());
    // Cached like numClasses; a rejected reply returns 0 and is asked again next time.
    if (current.nNamespaces != RemoteInspectorInfo::Unknown)
        return current.nNamespaces;
    const QVariant reply = m_connections.call(current.appId, QStringLiteral("numNamespaces"), {});
    bool ok = false;
    const int count = reply.toInt(&ok);
    if (!ok || (reply.userType() != QMetaType::Int && reply.userType() != QMetaType::UInt)) {
        qCWarning(remoteTrace).noquote() << "RemoteInspector::numNamespaces():"
                                         << "IPC call returned unexpected variant type" << reply.typeName();
        return 0;
    }
    current.nNamespaces = count;
    return count;
}

Namespace *RemoteInspector::namespaceByName(const QString &name)
{
    const int appId = currentAppId();
    if (!requestNamespaces(appId))
        return nullptr;
    // A linear search by simple name; the first namespace with that name wins.
    for (Namespace *nameSpace : info(appId).types->registry.namespaces()) {
        if (nameSpace->name() == name)
            return nameSpace;
    }
    return nullptr;
}

Namespace *RemoteInspector::namespaceById(int id)
{
    return nameSpace(id, currentAppId());
}

Namespace *RemoteInspector::namespaceByQualifiedName(const QString &qualifiedName)
{
    const int appId = currentAppId();
    if (!requestNamespaces(appId))
        return nullptr;
    return info(appId).types->registry.namespaceByQualifiedName(qualifiedName);
}

void RemoteInspector::registerNamespace(Namespace *nameSpace)
{
    RemoteInspectorInfo &current = info(currentAppId());
    if (!nameSpace || current.isDead() || !current.types) {
        delete nameSpace;
        return;
    }
    // The name is copied before the namespace is handed to the registry, and this copy is what the
    // debug line prints.
    const QString name = nameSpace->name();
    QString problem;
    if (!current.types->registry.addNamespace(nameSpace, &problem)) {
        qCWarning(remoteTrace).noquote() << "RemoteInspector::registerNamespace():" << problem;
        return;
    }
    qCDebug(remoteTrace).noquote() << "Registered namespace" << name;
}

SharedPtr<Object> RemoteInspector::createStringListPrimitive(const QStringList &value)
{
    // The type name tells the application which primitive to build. Only this list form passes no
    // known value to objectFromReply; the scalar forms below pass their value.
    return objectCall(QStringLiteral("createPrimitive"), {QStringLiteral("[char*"), value});
}

SharedPtr<Object> RemoteInspector::createStringPrimitive(const QString &value)
{
    return objectCall(QStringLiteral("createPrimitive"), {QStringLiteral("char*"), value}, value);
}

SharedPtr<Object> RemoteInspector::createDoublePrimitive(double value)
{
    return objectCall(QStringLiteral("createPrimitive"), {QStringLiteral("double"), value}, value);
}

SharedPtr<Object> RemoteInspector::createBoolPrimitive(bool value)
{
    return objectCall(QStringLiteral("createPrimitive"), {QStringLiteral("bool"), value}, value);
}

SharedPtr<Object> RemoteInspector::createLongPrimitive(int value)
{
    return objectCall(QStringLiteral("createPrimitive"), {QStringLiteral("long"), value}, value);
}

SharedPtr<Object> RemoteInspector::createInt64Primitive(qint64 value)
{
    return objectCall(QStringLiteral("createPrimitive"), {QStringLiteral("int64"), value}, value);
}

SharedPtr<Object> RemoteInspector::createIntPrimitive(int value)
{
    return objectCall(QStringLiteral("createPrimitive"), {QStringLiteral("int"), value}, value);
}

SharedPtr<Object> RemoteInspector::createNull(const QString &className)
{
    return objectCall(QStringLiteral("createNull"), {className});
}

SharedPtr<Object> RemoteInspector::voidObject()
{
    return objectCall(QStringLiteral("getVoidObject"), {});
}

void RemoteInspector::sendEvent(int eventTypeId, const SharedPtr<Object> &target, const ObjectList &arguments)
{
    const int appId = currentAppId();
    // Nothing is sent for a dead application, a null target or an unusable target, and no error is
    // recorded.
    if (info(appId).isDead() || !target || !target->isUsable())
        return;
    // Ids go as quint32, so a missing argument's -1 arrives as 4294967295.
    QList<QVariant> message{eventTypeId, static_cast<quint32>(target->id())};
    for (const SharedPtr<Object> &argument : arguments)
        message << static_cast<quint32>(argument ? argument->id() : -1);
    // send(), not call(): no reply is read, so the application's outcome is not reported here.
    m_connections.send(appId, QStringLiteral("sendEvent"), message);
}

void RemoteInspector::addPropertyDelegate(const QString &className, const QStringList &properties)
{
    callSetting(QStringLiteral("addPropertyDelegate"), {className, properties});
}

void RemoteInspector::setUniqueProperty(const QString &className, const QString &property)
{
    callSetting(QStringLiteral("setUniqueProperty"), {className, property});
}

void RemoteInspector::setExtensionCode(const QString &code)
{
    callSetting(QStringLiteral("setExtensionCode"), {code});
}

void RemoteInspector::setMouseTracking(const QString &className, bool on)
{
    callSetting(QStringLiteral("setMouseTracking"), {className, on});
}

void RemoteInspector::setRecordMouseDrag(const QString &className, bool on)
{
    callSetting(QStringLiteral("setRecordMouseDrag"), {className, on});
}

void RemoteInspector::setAllowKeyEventCompression(const QString &className, bool on)
{
    callSetting(QStringLiteral("setAllowKeyEventCompression"), {className, on});
}

void RemoteInspector::enableEventCompression(const QString &className, bool on)
{
    callSetting(QStringLiteral("enableEventCompression"), {className, on});
}

void RemoteInspector::setRecorderFilter(const QString &className, const QString &filter)
{
    callSetting(QStringLiteral("setRecorderFilter"), {className, filter});
}

void RemoteInspector::setLastError(const FunctionCallResult<void> &error)
{
    const int appId = currentAppId();
    if (info(appId).isDead()) {
        // With no application to hand the error to, it is stored locally and outranks everything
        // in lastError().
        m_lastError = error;
        return;
    }
    m_lastError = FunctionCallResult<void>();
    m_answeredError.reset();
    // The kind is stored under the serial that the next request will carry, so lastError() can
    // pair the application's text with it only while nothing else has been asked.
    m_postedError = PostedError{appId, nextSerial(appId), error.errorCode()};
    // One way and held for the next request: every request after it travels the same
    // connection, so the application has taken the new error before it handles the next one.
    // Script calls clear the error before each operation; a message of its own for that
    // would cost every process on the way a wake-up per property read.
    m_connections.post(appId, QStringLiteral("setError"), {error.errorText()});
}

FunctionCallResult<void> RemoteInspector::lastError()
{
    // A failure seen here (an application that did not answer) outranks whatever the
    // current application last said, until the next error is set.
    if (m_lastError.failed())
        return m_lastError;
    const int appId = currentAppId();
    if (info(appId).isDead())
        return m_lastError;
    // For example, an error posted with kind ObjectNotFound at serial 12 keeps that kind while the
    // next serial is still 12; after one more request it reads 13 and the kind falls back to
    // Failed.
    const quint32 serial = nextSerial(appId);
    const auto failure = [](ErrorCode code, const QString &text) {
        // An empty text from the application means there is no error, whatever kind was recorded.
        return text.isEmpty() ? FunctionCallResult<void>() : FunctionCallResult<void>::failure(code, text);
    };
    // An error the application itself returned in a reply, still current at this serial, is
    // answered without asking it.
    if (m_answeredError && m_answeredError->appId == appId && m_answeredError->nextSerial == serial)
        return failure(m_answeredError->code, m_answeredError->text);
    // The application keeps the text alone: the kind is known only of an error handed to it
    // since it was last asked anything.
    const ErrorCode code = m_postedError && m_postedError->appId == appId && m_postedError->nextSerial == serial
                               && m_postedError->code != ErrorCode::None
                               ? m_postedError->code
                               : ErrorCode::Failed;
    // The getLastError request is sent after the serial is read, so it does not affect the
    // comparison above.
    return failure(code, m_connections.call(appId, QStringLiteral("getLastError"), {}).toString());
}

quint32 RemoteInspector::nextSerial(int appId) const
{
    // 0 when the application has no socket or IPC; the posted and answered errors of such an
    // application match only a serial of 0.
    RunnerSocketInterface *connection = m_connections.socket(appId);
    return connection && connection->ipc() ? connection->ipc()->nextSerial() : 0;
}

bool RemoteInspector::installEventHandler(const SharedPtr<Object> &object, const QString &event,
                                          const QString &handler)
{
    // A null object fails without a message; an unusable one gets a message naming the event from
    // checkUsable.
    if (!object || !object->checkUsable(QStringLiteral("install a handler for %1").arg(event)))
        return false;
    return boolCall(QStringLiteral("installEventHandler1"), {static_cast<quint32>(object->id()), event, handler});
}

bool RemoteInspector::uninstallEventHandler(const SharedPtr<Object> &object, const QString &event,
                                            const QString &handler)
{
    if (!object || !object->checkUsable(QStringLiteral("uninstall a handler for %1").arg(event)))
        return false;
    return boolCall(QStringLiteral("uninstallEventHandler1"), {static_cast<quint32>(object->id()), event, handler});
}

bool RemoteInspector::installClassEventHandler(const QString &className, const QString &event, const QString &handler)
{
    return boolCall(QStringLiteral("installEventHandler2"), {className, event, handler});
}

bool RemoteInspector::uninstallClassEventHandler(const QString &className, const QString &event,
                                                 const QString &handler)
{
    return boolCall(QStringLiteral("uninstallEventHandler2"), {className, event, handler});
}

bool RemoteInspector::installGlobalEventHandler(const QString &event, const QString &handler)
{
    // Crashes and timeouts happen to the run, not inside an application.
    if (event == QLatin1String("Crash")) {
        // Stored in the run's handlers; no application is told.
        m_handlers.crash = handler;
        return true;
    }
    if (event == QLatin1String("Timeout")) {
        m_handlers.timeout = handler;
        return true;
    }
    return boolCall(QStringLiteral("installEventHandler3"), {event, handler});
}

bool RemoteInspector::uninstallGlobalEventHandler(const QString &event, const QString &handler)
{
    if (event == QLatin1String("Crash")) {
        // The handler is cleared whatever name the caller passes.
        m_handlers.crash.clear();
        return true;
    }
    if (event == QLatin1String("Timeout")) {
        m_handlers.timeout.clear();
        return true;
    }
    return boolCall(QStringLiteral("uninstallEventHandler3"), {event, handler});
}

QVariant RemoteInspector::callFunction(const QString &name, const QVariantList &arguments)
{
    // The request goes by the caller's name and arguments unchanged, to the current application.
    return callCurrent(name, arguments);
}

QMap<QString, QStringList> RemoteInspector::unmatchedProperties()
{
    // A reply that is not a map converts to an empty map, giving an empty result.
    const QVariantMap reply = callCurrent(QStringLiteral("getUnmatchedProperties"), {}).toMap();
    QMap<QString, QStringList> result;
    for (auto it = reply.constBegin(); it != reply.constEnd(); ++it)
        result.insert(it.key(), it.value().toStringList());
    return result;
}

// Member calls reach the class of the member, which knows its application. The global
// functions that the applications announce belong to the one process-wide global class:
// they go to the current application, addressed as object 0.

SharedPtr<Object> RemoteInspector::invoke(const Method &method, Object *instance, const ObjectList &arguments)
{
    // A member of an application's class goes to that class, which addresses its own application
    // whatever the current one is.
    if (auto *cls = dynamic_cast<RemoteClass *>(method.owner()))
        return cls->invoke(method, instance, arguments);
    // Neither an application's member nor a global function: the error goes through setLastError,
    // which posts it to the current application when there is one.
    if (method.owner() != Class::globalClass()) {
        setLastError(FunctionCallResult<void>::failure(
            QStringLiteral("Cannot call %1: it is no member of an application's class").arg(method.qualifiedName())));
        return nullptr;
    }
    const int appId = currentAppId();
    // m_lastError is set directly because there is no application to post the error to.
    if (info(appId).isDead()) {
        m_lastError = FunctionCallResult<void>::failure(
            QStringLiteral("Cannot call %1: no application is running").arg(method.name()));
        return nullptr;
    }
    // A stand-in class of the current application checks and sends the arguments.
    RemoteClass global(appId, m_model.objectModel());
    // Object 0 first, then the method id, then one id per argument.
    QList<QVariant> message{0, method.id()};
    for (const SharedPtr<Object> &argument : arguments) {
        qint32 id = -1;
        // An argument that cannot go to this application stops the call before any request is
        // sent.
        if (!global.argumentId(argument, &id))
            return nullptr;
        message << id;
    }
    // The application answers once it has handled the events the call caused, with its last
    // error in the answer. One that never answers ends the run as any unanswered request does.
    // Counted as the hook counts them: the trace pictures it sends are numbered so.
    if (const SharedPtr<ApplicationContext> context = m_contexts.find(appId); context->appid == appId)
        ++context->inputActions;
    const QVariant reply = m_connections.call(appId, QStringLiteral("invoke"), message);
    // The reply is turned into an object of the application that was called.
    return objectFromReply(reply, appId);
}

SharedPtr<Object> RemoteInspector::getProperty(const Property &property, Object *instance)
{
    // Reads of anything but a RemoteClass member fail through setLastError and return null.
    if (auto *cls = dynamic_cast<RemoteClass *>(property.owner()))
        return cls->getProperty(property, instance);
    setLastError(FunctionCallResult<void>::failure(
        QStringLiteral("Cannot read %1: it is no member of an application's class").arg(property.qualifiedName())));
    return nullptr;
}

bool RemoteInspector::setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value)
{
    // RemoteClass::setProperty takes instance, value and property in a different order from this
    // method.
    if (auto *cls = dynamic_cast<RemoteClass *>(property.owner()))
        return cls->setProperty(instance, value, property);
    setLastError(FunctionCallResult<void>::failure(
        QStringLiteral("Cannot write %1: it is no member of an application's class").arg(property.qualifiedName())));
    return false;
}

SharedPtr<Object> RemoteInspector::construct(const Constructor &constructor, const ObjectList &arguments)
{
    if (auto *cls = dynamic_cast<RemoteClass *>(constructor.owner()))
        return cls->construct(constructor, arguments);
    setLastError(FunctionCallResult<void>::failure(
        QStringLiteral("Cannot construct %1: it is no application's class").arg(constructor.toString())));
    return nullptr;
}

bool RemoteInspector::compareObjects(const SharedPtr<Object> &a, const SharedPtr<Object> &b)
{
    auto *remoteA = dynamic_cast<RemoteObject *>(a.get());
    auto *remoteB = dynamic_cast<RemoteObject *>(b.get());
    // When either object is not a proxy of an application, comparison falls back to the base
    // MemberCalls rule.
    if (!remoteA || !remoteB)
        return MemberCalls::compareObjects(a, b);
    // a's class decides, and it treats objects of two applications as never equal.
    return remoteA->remoteClass()->compareObjects(*remoteA, *remoteB);
}

} // namespace Pravik
