/*
 * Implements the process-wide Inspector singleton, the out-of-line destructors of the model part
 * interfaces, and the default object comparison. A model is installed as five part pointers at
 * once. Each lookup first checks for a model; without one it leaves a "no application is
 * connected" error and returns an empty result. The last error goes to the installed
 * LastErrorStore when there is one, otherwise into the Inspector itself. Recorded events go
 * straight to the delegate.
 */
#include "objectmodel/inspector.h"

#include "objectmodel/eventnotifydelegate.h"
#include "objectmodel/lasterrorstore.h"
#include "objectmodel/membercalls.h"
#include "objectmodel/object.h"
#include "objectmodel/objectregistry.h"
#include "objectmodel/recordingsettings.h"
#include "objectmodel/valuefactory.h"

namespace Pravik {

// Empty destructors of the part interfaces, defined once here rather than inline in each header.
ObjectRegistry::~ObjectRegistry() = default;
ValueFactory::~ValueFactory() = default;
MemberCalls::~MemberCalls() = default;
RecordingSettings::~RecordingSettings() = default;
LastErrorStore::~LastErrorStore() = default;

// Identical handles, including two nulls, are equal. Otherwise both must be non-null with the same
// non-negative id and class. For example, two handles with id 7 of one class are equal, but two
// distinct handles with id -1 never are.
bool MemberCalls::compareObjects(const SharedPtr<Object> &a, const SharedPtr<Object> &b)
{
    if (a == b)
        return true;
    return a && b && a->id() >= 0 && a->id() == b->id() && a->objectClass() == b->objectClass();
}
EventNotifyDelegate::~EventNotifyDelegate() = default;

// Function-local static, created on the first call and living until the program exits.
Inspector *Inspector::self()
{
    static Inspector inspector;
    return &inspector;
}

// setModel passes one object for every part, or null for all, so the parts are present or absent
// together.
void Inspector::setParts(ObjectRegistry *registry, ValueFactory *values, MemberCalls *calls,
                         RecordingSettings *settings, LastErrorStore *errors)
{
    m_registry = registry;
    m_values = values;
    m_calls = calls;
    m_settings = settings;
    m_errors = errors;
}

// The false result lets callers notice that the event went nowhere.
bool Inspector::recordEvent(const EventData &event)
{
    if (!m_delegate)
        return false;
    m_delegate->recordEvent(event);
    return true;
}

// With a store installed, m_lastError is not touched and lastFailure reads the store instead.
void Inspector::setLastError(const FunctionCallResult<void> &error)
{
    if (m_errors)
        m_errors->setLastError(error);
    else
        m_lastError = error;
}

void Inspector::setLastError(const QString &text)
{
    // An empty text becomes a default-constructed result, which is a success and so clears the
    // error.
    setLastError(text.isEmpty() ? FunctionCallResult<void>() : FunctionCallResult<void>::failure(text));
}

FunctionCallResult<void> Inspector::lastFailure() const
{
    return m_errors ? m_errors->lastError() : m_lastError;
}

// Only the registry is checked; because setModel sets every part at once, the others are null
// exactly when it is.
bool Inspector::hasModelOrError(const QString &operation)
{
    if (m_registry)
        return true;
    setLastError(QStringLiteral("Cannot %1: no application is connected to the object model").arg(operation));
    return false;
}

ObjectRegistry *Inspector::registryOrError(const QString &operation)
{
    return hasModelOrError(operation) ? m_registry : nullptr;
}

ValueFactory *Inspector::valueFactoryOrError(const QString &operation)
{
    return hasModelOrError(operation) ? m_values : nullptr;
}

MemberCalls *Inspector::memberCallsOrError(const QString &operation)
{
    return hasModelOrError(operation) ? m_calls : nullptr;
}

RecordingSettings *Inspector::recordingSettingsOrError(const QString &operation)
{
    return hasModelOrError(operation) ? m_settings : nullptr;
}

SharedPtr<Object> Inspector::findObject(const QString &realName)
{
    // The operation names the object, so the error reads "Cannot look up object X: no application
    // is connected to the object model".
    ObjectRegistry *registry = registryOrError(QStringLiteral("look up object %1").arg(realName));
    return registry ? registry->findObject(realName) : SharedPtr<Object>();
}

SharedPtr<Object> Inspector::findObjectPlainly(const QString &realName)
{
    // Same model check as findObject; only the registry call differs.
    ObjectRegistry *registry = registryOrError(QStringLiteral("look up object %1").arg(realName));
    return registry ? registry->findObjectPlainly(realName) : SharedPtr<Object>();
}

ObjectList Inspector::topLevelObjects()
{
    ObjectRegistry *registry = registryOrError(QStringLiteral("list the top-level objects"));
    // Without a model this is an empty list, with the error left behind.
    return registry ? registry->objects() : ObjectList();
}

} // namespace Pravik
