/*
 * Holds the per-connection state that handler modules share: the object and class registries,
 * request settings, unmatched-property notes, the last error and several callback lists. reference
 * and valueReference turn objects and values into "id,classId" references and register classes as
 * they are first met. announcePendingClasses then sends those classes to the owner through the
 * peer, so the runner knows them before a reply names them. runCleanups runs module cleanups and
 * resets this state when a connection ends.
 */
#include "hook/hookcontext.h"

#include "hook/hookpeer.h"
#include "hook/valueconversion.h"
#include "hook/qtcompat.h"

#include <QObject>

namespace Pravik {

HookContext::HookContext(HookPeer *peer)
    : m_peer(peer)
{
}

HookContext::~HookContext() = default;

int HookContext::applicationId() const
{
    // Without a peer there is no connection, which is reported as -1.
    return m_peer ? m_peer->applicationId() : -1;
}

QVariant HookContext::reference(QObject *object)
{
    if (!object)
        return QVariant();
    return ObjectRegistry::reference(m_objects.idFor(object), m_classes.classId(object->metaObject()));
}

QVariant HookContext::valueReference(const QVariant &given)
{
    bool isObject = false;
    // objectOf reports whether the variant holds a QObject pointer at all, so a null object
    // pointer gives an invalid reference instead of being stored as a value.
    QObject *object = objectOf(given, &isObject);
    if (isObject)
        return object ? reference(object) : QVariant();
    if (!given.isValid())
        return QVariant();
    const QVariant value = storableValue(given);
    const ClassRegistry::ValueKind kind = valueKindOf(value);
    int classId = -1;
    // The class is chosen in this order: a value class for strings and numbers, then the gadget's
    // meta object, then a class named after the type name.
    if (kind != ClassRegistry::NoValue) {
        classId = m_classes.valueClassId(kind);
    } else if (const QMetaObject *gadget = QtCompat::metaObjectForType(value.userType())) {
        classId = m_classes.classId(gadget);
    } else {
        classId = m_classes.typeClassId(valueTypeName(value));
    }
    // The value is stored in the object registry so later requests can address it by the returned
    // id.
    return ObjectRegistry::reference(m_objects.addValue(value, classId), classId);
}

QVariant HookContext::valueReply(const QVariant &value)
{
    const QVariant reference = valueReference(value);
    if (!reference.isValid())
        return reference;
    bool isObject = false;
    // Objects get the bare reference; only plain values carry a second list element.
    objectOf(value, &isObject);
    if (isObject)
        return reference;
    QVariant plain;
    switch (valueKindOf(value)) {
    case ClassRegistry::StringValue:
        plain = valueToString(value);
        break;
    case ClassRegistry::IntegerValue:
        plain = value.toInt();
        break;
    case ClassRegistry::Int64Value:
        plain = value.toLongLong();
        break;
    case ClassRegistry::DoubleValue:
        plain = value.toDouble();
        break;
    case ClassRegistry::BooleanValue:
        plain = value.toBool();
        break;
    // Other values have no plain form the runner reads directly.
    case ClassRegistry::NoValue:
        return reference;
    }
    return QVariantList{reference, plain};
}

int HookContext::classIdOf(int objectId)
{
    const ObjectRegistry::Entry entry = m_objects.find(objectId);
    switch (entry.kind) {
    case ObjectRegistry::Entry::Object:
        return m_classes.classId(entry.object->metaObject());
    case ObjectRegistry::Entry::Value:
        return entry.classId;
    default:
        return -1;
    }
}

QVariant HookContext::setting(const QString &request, const QString &key) const
{
    // A newline joins request and key into one hash key; the default empty key gives "request\n".
    return m_settings.value(request + QLatin1Char('\n') + key);
}

void HookContext::setSetting(const QString &request, const QString &key, const QVariant &value)
{
    m_settings.insert(request + QLatin1Char('\n') + key, value);
}

void HookContext::noteUnmatchedProperty(const QString &property, const QString &realName)
{
    QStringList &names = m_unmatched[property];
    // Each real name is recorded only once per property.
    if (!names.contains(realName))
        names.append(realName);
}

QVariantMap HookContext::takeUnmatchedProperties()
{
    QVariantMap map;
    for (auto it = m_unmatched.constBegin(); it != m_unmatched.constEnd(); ++it)
        map.insert(it.key(), it.value());
    m_unmatched.clear();
    return map;
}

void HookContext::addCleanup(std::function<void()> cleanup)
{
    m_cleanups.push_back(std::move(cleanup));
}

void HookContext::addInputListener(std::function<void()> listener)
{
    m_inputListeners.push_back(std::move(listener));
}

void HookContext::inputHandled()
{
    for (const std::function<void()> &listener : m_inputListeners)
        listener();
}

void HookContext::addInputStartListener(std::function<void()> listener)
{
    m_inputStartListeners.push_back(std::move(listener));
}

void HookContext::inputStarting()
{
    for (const std::function<void()> &listener : m_inputStartListeners)
        listener();
}

void HookContext::runCleanups()
{
    // Reverse order runs the newest registration first, which undoes setup in the opposite order.
    for (auto it = m_cleanups.rbegin(); it != m_cleanups.rend(); ++it)
        (*it)();
    runTestDataCleanups();
    // Registries and settings are cleared after the module cleanups, so those cleanups can still
    // look objects up.
    m_objects.clear();
    m_lastError.clear();
    m_settings.clear();
    m_unmatched.clear();
}

void HookContext::addTestDataCleanup(std::function<void()> cleanup)
{
    m_testDataCleanups.push_back(std::move(cleanup));
}

void HookContext::runTestDataCleanups()
{
    // Each cleanup is popped before it runs, so one that registers another cleanup or calls this
    // again does not run itself twice.
    while (!m_testDataCleanups.empty()) {
        auto cleanup = std::move(m_testDataCleanups.back());
        m_testDataCleanups.pop_back();
        cleanup();
    }
}

void HookContext::announcePendingClasses()
{
    // The pending lists are taken even without a peer, so they do not pile up.
    if (!m_classes.hasPendingAnnouncements())
        return;
    const QVector<int> namespaces = m_classes.takePendingNamespaces();
    const QVector<int> classes = m_classes.takePendingClasses();
    if (!m_peer)
        return;
    const int appId = m_peer->applicationId();
    // Each namespace goes in its own registerNamespace message, while all classes go in a single
    // registerClasses message.
    for (int id : namespaces)
        m_peer->sendToOwner(QStringLiteral("registerNamespace"), {appId, m_classes.namespaceRecords({id})});
    if (!classes.isEmpty())
        m_peer->sendToOwner(QStringLiteral("registerClasses"), {appId, m_classes.classRecords(classes)});
}

} // namespace Pravik
