// The remote object model's mirror of each application: reading namespaces and classes,
// the application's announcements, object references and the proxy cache, and the life
// cycle of a model once its application has gone.

#include "runner/remoteinspector.h"

#include "interpreter/interpreter.h"
#include "objectmodel/class.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/recordreader.h"
#include "runner/objectreference.h"
#include "runner/remoteclass.h"
#include "runner/remoteobject.h"
#include "runner/remoteobjectmodel.h"
#include "runner/remotetrace.h"
#include "runner/autconnections.h"
#include "runner/runconfiguration.h"
#include "shared/startcodes.h"

#include <QDebug>

#include <cstdio>

namespace Pravik {

namespace {

// Builds the per-application type set; its factory turns every class the registry reads into a
// RemoteClass tied to appId. appId is captured by value and objectModel by reference, so the
// Inspector must still exist whenever the registry creates a class.
SharedPtr<RemoteTypes> makeTypes(int appId, Inspector &objectModel)
{
    return SharedPtr<RemoteTypes>(
        new RemoteTypes([appId, &objectModel]() -> Class * { return new RemoteClass(appId, objectModel); }));
}

// A value object's value as the class's kind has it.
QVariant valueOfKind(const QVariant &value, RemoteClass::ValueKind kind)
{
    // NoValue, and any kind not listed, falls through and returns the variant unchanged. For
    // example, a carried string "42" for an IntegerValue class becomes the int 42, and for a
    // StringValue class it stays the string "42".
    switch (kind) {
    case RemoteClass::StringValue:
        return value.toString();
    case RemoteClass::IntegerValue:
        return value.toInt();
    case RemoteClass::Int64Value:
        return value.toLongLong();
    case RemoteClass::DoubleValue:
        return value.toDouble();
    case RemoteClass::BooleanValue:
        return value.toBool();
    case RemoteClass::NoValue:
        break;
    }
    return value;
}

// The value a value object carries: asked for once, when its proxy is made, unless the
// reply that named the object brought it along.
QVariant fetchValue(AutConnections &connections, int appId, qint32 objectId, RemoteClass::ValueKind kind)
{
    // Maps the class's value kind to the request that reads that kind of value. NoValue returns at
    // once without sending anything.
    const char *request = nullptr;
    switch (kind) {
    case RemoteClass::StringValue:
        request = "objectToString";
        break;
    case RemoteClass::IntegerValue:
        request = "objectToInteger";
        break;
    case RemoteClass::Int64Value:
        request = "objectToInt64";
        break;
    case RemoteClass::DoubleValue:
        request = "objectToDouble";
        break;
    case RemoteClass::BooleanValue:
        request = "objectToBoolean";
        break;
    case RemoteClass::NoValue:
        return QVariant();
    }
    // One synchronous call per new proxy. An invalid reply gives an invalid value, so
    // RemoteObject::isNull later reports such a value object as null.
    const QVariant reply = connections.call(appId, QLatin1String(request), {objectId});
    return reply.isValid() ? valueOfKind(reply, kind) : QVariant();
}

// Announced classes, namespaces and global functions count once the model asked for all of
// that kind, and only while its application lives.
bool takesAnnouncements(const RemoteInspectorInfo &model, bool requested, const char *skipped)
{
    // A dead model rejects the announcement quietly, without the debug line. A live one logs the
    // skipped text only when the bulk request for that kind has not been made yet.
    if (model.isDead())
        return false;
    if (!requested)
        qCDebug(remoteTrace) << skipped;
    return requested;
}

} // namespace

// Looks the model up without creating it: unknown ids give null. Callers use this after every
// remote call because freeModel can erase the entry meanwhile, which would leave a reference
// obtained from info() dangling.
RemoteInspectorInfo *RemoteInspector::existingInfo(int appId)
{
    const auto it = m_infos.find(appId);
    return it == m_infos.end() ? nullptr : it->second.get();
}

// Id -1 and freed ids get the shared m_deadInfo instead of a new entry, so an application that has
// gone is never mirrored again. Any other unknown id gets a fresh model on first use. The returned
// reference is valid only until freeModel erases the entry.
RemoteInspectorInfo &RemoteInspector::info(int appId)
{
    if (appId == -1 || m_freed.contains(appId))
        return m_deadInfo;
    if (RemoteInspectorInfo *known = existingInfo(appId))
        return *known;
    qCDebug(remoteTrace) << "Adding RemoteInspectorInfo" << appId;
    auto created = std::make_unique<RemoteInspectorInfo>();
    created->appId = appId;
    created->types = makeTypes(appId, m_model.objectModel());
    // The reference is taken before the unique_ptr moves into the map; the pointee itself does not
    // move, so the reference stays valid.
    RemoteInspectorInfo &result = *created;
    m_infos.emplace(appId, std::move(created));
    return result;
}

// Negative ids are ignored. Clearing the id from both the freed and the scheduled set lets info()
// hand out a model for it again.
void RemoteInspector::registerApplication(int appId)
{
    if (appId < 0)
        return;
    // Application ids are not given twice by one server, but a new server may.
    m_freed.remove(appId);
    m_scheduled.remove(appId);
    // Called only for its side effect of creating the model when none exists.
    info(appId);
}

// Turns a reply naming an object into a proxy, or null. An invalid reply gives null with no error
// set. The class lookup and the value request both talk to the application, so the model is looked
// up again after each of them. Each object id keeps one cached proxy per application. The value is
// taken first from knownValue, then from the carried part, and last from its own request. For
// example, a reply [reference, "hello"] for a StringValue class gets "hello" with no further
// message.
SharedPtr<Object> RemoteInspector::objectFromReply(const QVariant &reply, int appId, const QVariant &knownValue)
{
    if (!reply.isValid())
        return nullptr;
    // A member's answer may bring a string, number or bool along: [reference, value].
    QVariant referenceText = reply;
    QVariant carried;
    if (reply.userType() == QMetaType::QVariantList) {
        const QVariantList parts = reply.toList();
        if (parts.size() == 2) {
            referenceText = parts.at(0);
            carried = parts.at(1);
        }
        // No object, and the application's last error after the request: ["", text].
        if (parts.size() == 2 && referenceText.toString().isEmpty()) {
            // Records the application's error text under the next serial for this application,
            // instead of treating the reply as a malformed reference.
            m_answeredError = AnsweredError{appId, nextSerial(appId), ErrorCode::Failed, carried.toString()};
            return nullptr;
        }
    }
    ObjectReference reference;
    // A negative appId counts as a malformed reply too, and either case reports broken
    // communication.
    if (appId < 0 || !ObjectReference::parse(referenceText, &reference)) {
        qCDebug(remoteTrace) << "Malformed object reference" << reply << "for appid" << appId;
        m_communicationBroken();
        return nullptr;
    }
    if (info(appId).isDead()) {
        m_lastError = FunctionCallResult<void>::failure(QStringLiteral("The application (id %1) has gone").arg(appId));
        return nullptr;
    }
    // The first lookup for an application can send allNamespaces and allClasses through
    // requestAllClasses.
    auto *cls = dynamic_cast<RemoteClass *>(type(reference.classId, appId));
    // Reading the classes may have let the application go.
    RemoteInspectorInfo *model = existingInfo(appId);
    if (!model || model->isDead())
        return nullptr;
    // A reference to a class the registry does not know gives the zombie object rather than null.
    if (!cls)
        return Object::zombie();
    // Reusing the cached proxy keeps one proxy per object id, so a second reply naming the same
    // object gives the same instance.
    if (RemoteObject *cached = model->objects.value(reference.objectId))
        return SharedPtr<Object>(cached);
    QVariant value = knownValue;
    if (!value.isValid() && carried.isValid() && cls->valueKind() != RemoteClass::NoValue)
        value = valueOfKind(carried, cls->valueKind());
    if (!value.isValid() && cls->valueKind() != RemoteClass::NoValue)
        value = fetchValue(m_connections, appId, reference.objectId, cls->valueKind());
    // The value request may have let the application go.
    model = existingInfo(appId);
    if (!model || model->isDead())
        return nullptr;
    // Checked again so that an entry added while the value request ran is reused instead of being
    // overwritten.
    if (RemoteObject *cached = model->objects.value(reference.objectId))
        return SharedPtr<Object>(cached);
    // The cache keeps only a raw pointer. The proxy's destructor removes its entry, through
    // forgetObject or remoteObjectDestroyed.
    auto *proxy = new RemoteObject(cls, reference.objectId, model->types, m_model.objectModel(), value);
    model->objects.insert(reference.objectId, proxy);
    return SharedPtr<Object>(proxy);
}

// Makes sure all classes have been read before looking the id up, and returns null for a dead
// model or a failed read. The model is fetched again after requestAllClasses because its remote
// calls can replace the entry.
Class *RemoteInspector::type(qint32 classId, int appId)
{
    RemoteInspectorInfo &model = info(appId);
    if (model.isDead() || !requestAllClasses(appId))
        return nullptr;
    Class *cls = info(appId).types->registry.classById(classId);
    if (!cls)
        qCWarning(remoteTrace, "RemoteInspector(0x%p)::type: Invalid class id %d for appid %d",
                  static_cast<void *>(this), classId, appId);
    return cls;
}

// Same pattern as type(), but it reads only the namespaces first.
Namespace *RemoteInspector::nameSpace(qint32 id, int appId)
{
    RemoteInspectorInfo &model = info(appId);
    if (model.isDead() || !requestNamespaces(appId))
        return nullptr;
    Namespace *found = info(appId).types->registry.namespaceById(id);
    if (!found)
        qCWarning(remoteTrace, "RemoteInspector(0x%p)::nameSpace: Invalid namespace id %d for appid %d",
                  static_cast<void *>(this), id, appId);
    return found;
}

// The flag is set before the call, so a request made while allNamespaces is pending returns true
// instead of sending it again. A reply that is not a byte array clears the flag so that the next
// request retries. Null data counts as success with zero namespaces.
bool RemoteInspector::requestNamespaces(int appId)
{
    RemoteInspectorInfo &model = info(appId);
    if (model.isDead())
        return false;
    if (model.namespacesRequested)
        return true;
    model.namespacesRequested = true;
    qCDebug(remoteTrace) << "Requesting namespaces" << appId;
    const QVariant reply = m_connections.call(appId, QStringLiteral("allNamespaces"), {});
    // The call may have let the application go and its model be freed.
    RemoteInspectorInfo *after = existingInfo(appId);
    if (!after || after->isDead())
        return false;
    if (reply.userType() != QMetaType::QByteArray) {
        qCDebug(remoteTrace) << "Unexpected variant type" << reply.typeName();
        after->namespacesRequested = false;
        return false;
    }
    const QByteArray data = reply.toByteArray();
    if (data.isNull()) {
        qCDebug(remoteTrace) << "Got null namespace data";
        after->nNamespaces = 0;
        return true;
    }
    qCDebug(remoteTrace) << "Got" << data.size() << "of namespace data";
    after->nNamespaces = 0;
    return readNamespaceData(data, *after);
}

// Counts only the namespaces that were not in the registry before the read; a failed read leaves
// nNamespaces untouched. For example, with 3 namespaces known and 2 new ones in data, nNamespaces
// grows by 2. Announcements add to the count in the same way.
bool RemoteInspector::readNamespaceData(const QByteArray &data, RemoteInspectorInfo &model)
{
    const QVector<Namespace *> before = model.types->registry.namespaces();
    QString problem;
    if (!model.types->registry.readNamespaces(data, &problem)) {
        qCWarning(remoteTrace).noquote()
            << QStringLiteral("Remote object-model inconsistency: %1 for appid %2").arg(problem).arg(model.appId);
        return false;
    }
    for (Namespace *nameSpace : model.types->registry.namespaces()) {
        if (before.contains(nameSpace))
            continue;
        qCDebug(remoteTrace).noquote() << "New namespace" << nameSpace->qualifiedName() << nameSpace->id();
        ++model.nNamespaces;
    }
    qCDebug(remoteTrace) << "Added namespaces";
    return true;
}

// Namespaces are read before classes, and a failure there stops here. classesRequested stays true
// even when readClassData fails, so a failed read is not retried. A byte-array reply always leads
// to testSuiteVersion and initDone being sent, whatever the read gave.
bool RemoteInspector::requestAllClasses(int appId)
{
    RemoteInspectorInfo &model = info(appId);
    if (model.isDead() || !requestNamespaces(appId))
        return false;
    RemoteInspectorInfo *current = existingInfo(appId);
    if (!current)
        return false;
    if (current->classesRequested)
        return true;
    current->classesRequested = true;
    qCDebug(remoteTrace) << "Requesting all classes" << appId;
    const QVariant reply = m_connections.call(appId, QStringLiteral("allClasses"), {});
    RemoteInspectorInfo *after = existingInfo(appId);
    if (!after || after->isDead())
        return false;
    if (reply.userType() != QMetaType::QByteArray) {
        qCDebug(remoteTrace) << "Unexpected variant type" << reply.typeName();
        after->classesRequested = false;
        return false;
    }
    after->nClasses = 0;
    const bool read = readClassData(reply.toByteArray(), *after);
    m_connections.send(appId, QStringLiteral("testSuiteVersion"), {m_config.testSuiteVersion});
    m_connections.send(appId, QStringLiteral("initDone"), {});
    return read;
}

// Each class the read created is counted and linked to its superclass by name if the read left it
// unlinked. Any interface still lacking its implementation class is only warned about. The
// static_cast relies on the types' factory from makeTypes, which creates only RemoteClass
// instances. A failed read returns false before anything is counted.
bool RemoteInspector::readClassData(const QByteArray &data, RemoteInspectorInfo &model)
{
    TypeRegistry &registry = model.types->registry;
    qCDebug(remoteTrace) << "Reading" << data.size() << "bytes of class data for appid" << model.appId << "with"
                         << registry.classCount() << "existing classes and numClasses" << model.nClasses;
    QVector<Class *> created;
    QString problem;
    if (!registry.readClasses(data, &created, &problem)) {
        qCWarning(remoteTrace).noquote()
            << QStringLiteral("Remote object-model inconsistency: %1 for appid %2").arg(problem).arg(model.appId);
        return false;
    }
    for (const QString &warning : registry.warnings())
        qCDebug(remoteTrace).noquote() << warning << "for appid" << model.appId;
    qCDebug(remoteTrace) << "Created" << created.size() << "new classes for appid" << model.appId;
    for (Class *cls : qAsConst(created)) {
        qCDebug(remoteTrace).noquote() << "Registering new class" << cls->name() << "with id" << cls->id()
                                       << "for appid" << model.appId;
        ++model.nClasses;
        auto *remote = static_cast<RemoteClass *>(cls);
        if (!remote->super() && !remote->superClassName().isEmpty())
            remote->initSuperClass(&registry);
        for (const ClassInterface &interface : remote->interfaces()) {
            if (!interface.implementation)
                qCWarning(remoteTrace,
                          "RemoteInspector::readClassData: Could not find implementation Class %s for Interface %s",
                          qPrintable(interface.implementationName), qPrintable(interface.name));
        }
    }
    qCDebug(remoteTrace) << "Finished reading class data for appid" << model.appId << "which now has"
                         << registry.classCount() << "classes and numClasses" << model.nClasses;
    return true;
}

// several changes only the log text. A failed read is logged inside readClassData and otherwise
// ignored.
void RemoteInspector::registerClassesAnnounced(int appId, const QByteArray &data, bool several)
{
    RemoteInspectorInfo &model = info(appId);
    if (!takesAnnouncements(model, model.classesRequested, "Did not request all classes yet, skipping"))
        return;
    qCDebug(remoteTrace) << (several ? "Adding classes" : "Adding class");
    readClassData(data, model);
}

void RemoteInspector::registerNamespaceAnnounced(int appId, const QByteArray &data)
{
    RemoteInspectorInfo &model = info(appId);
    if (!takesAnnouncements(model, model.namespacesRequested, "Did not request all namespaces yet, skipping"))
        return;
    qCDebug(remoteTrace) << "Adding namespace";
    readNamespaceData(data, model);
}

// Global methods are accepted only after the bulk class read, like classes.
void RemoteInspector::registerGlobalMethodAnnounced(int appId, const QByteArray &data)
{
    RemoteInspectorInfo &model = info(appId);
    if (!takesAnnouncements(model, model.classesRequested, "Did not request all classes yet, skipping"))
        return;
    qCDebug(remoteTrace) << "Adding global method";
    RecordReader reader(data);
    auto method = std::make_unique<Method>();
    // On a parse failure the unique_ptr deletes the half-read method.
    if (!method->readObject(reader)) {
        qCWarning(remoteTrace).noquote() << QStringLiteral("Remote object-model inconsistency: %1 for appid %2")
                                                .arg(reader.errorText())
                                                .arg(appId);
        return;
    }
    // The types stay unresolved: the global class outlives every application's classes.
    Class::globalClass()->lateAddMethod(method.release());
    if (Interpreter *interpreter = Interpreter::self())
        interpreter->refreshGlobalFunctions();
}

// Removes the entry only when it is still this proxy, so a newer proxy cached for the same id
// survives. Sends nothing; invalidated proxies call this from their destructor.
void RemoteInspector::forgetObject(int appId, qint32 objectId, const RemoteObject *proxy)
{
    RemoteInspectorInfo *model = existingInfo(appId);
    if (model && model->objects.value(objectId) == proxy)
        model->objects.remove(objectId);
}

// Removes the entry whatever proxy it holds, then tells the application.
void RemoteInspector::remoteObjectDestroyed(int appId, qint32 objectId)
{
    if (RemoteInspectorInfo *model = existingInfo(appId))
        model->objects.remove(objectId);
    // Leaves with the next request: a value read would otherwise cost a message of its own.
    m_connections.post(appId, QStringLiteral("remoteObjectDestroyed"), {objectId});
}

// A server-wide call that takes the application id as its argument. The answer is only logged.
void RemoteInspector::killProcesses(int appId)
{
    const QVariant answer = m_connections.call(QStringLiteral("killProcesses"), {appId});
    qCDebug(remoteTrace).noquote() << QStringLiteral("killProcesses %1 answered %2")
                                          .arg(appId)
                                          .arg(answer.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
}

// The model is marked dead and the failure stored before the kill request goes out.
void RemoteInspector::applicationFailed(int appId, const FunctionCallResult<void> &failure)
{
    qCDebug(remoteTrace).noquote() << "callAppId" << appId << "failed:" << failure.errorText();
    markDead(appId);
    m_lastError = failure;
    killProcesses(appId);
}

// Setting both counts to Dead is what the isDead checks elsewhere in this file look for. The entry
// and its cache are kept, and every cached proxy is invalidated so that later requests send
// nothing. Unknown ids are ignored.
void RemoteInspector::markDead(int appId)
{
    RemoteInspectorInfo *model = existingInfo(appId);
    if (!model)
        return;
    qCDebug(remoteTrace) << "Marking objectmodel as dead" << appId;
    model->nClasses = RemoteInspectorInfo::Dead;
    model->nNamespaces = RemoteInspectorInfo::Dead;
    for (RemoteObject *proxy : qAsConst(model->objects))
        proxy->invalidate();
}

// The model stays in the map, dead, until freeScheduledModels frees it.
void RemoteInspector::scheduleForRemoval(int appId)
{
    RemoteInspectorInfo *model = existingInfo(appId);
    if (!model) {
        // Nothing was mirrored, so nothing needs keeping; the id must not come alive again.
        if (appId >= 0)
            m_freed.insert(appId);
        return;
    }
    qCDebug(remoteTrace) << "Scheduling objectmodel for removal" << appId << model->types->registry.namespaceCount()
                         << "namespaces" << model->types->registry.classCount() << "classes";
    markDead(appId);
    m_scheduled.insert(appId);
}

// After the erase the id sits in m_freed, so info() gives m_deadInfo for it. Proxies destroyed
// later find no model in forgetObject and do nothing.
void RemoteInspector::freeModel(int appId)
{
    const auto it = m_infos.find(appId);
    if (it == m_infos.end()) {
        if (appId >= 0)
            m_freed.insert(appId);
        return;
    }
    qCDebug(remoteTrace) << "Freeing objectmodel" << appId << it->second->types->registry.namespaceCount()
                         << "namespaces" << it->second->types->registry.classCount() << "classes";
    markDead(appId);
    // Proxies still held by scripts keep the classes they point to; the cache goes now.
    for (RemoteObject *proxy : qAsConst(it->second->objects))
        proxy->invalidate();
    m_infos.erase(it);
    m_scheduled.remove(appId);
    m_freed.insert(appId);
}

void RemoteInspector::freeScheduledModels()
{
    // Iterates a copy because freeModel removes ids from m_scheduled during the loop.
    const QSet<int> scheduled = m_scheduled;
    for (int appId : scheduled)
        freeModel(appId);
    m_scheduled.clear();
}

} // namespace Pravik
