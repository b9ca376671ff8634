#include "objectmodel/inspector.h"

#include "objectmodel/eventnotifydelegate.h"
#include "objectmodel/inspectorinterface.h"
#include "objectmodel/object.h"

namespace Pravik {

InspectorInterface::~InspectorInterface() = default;

bool InspectorInterface::compareObjects(const SharedPtr<Object> &a, const SharedPtr<Object> &b)
{
    if (a == b)
        return true;
    return a && b && a->id() >= 0 && a->id() == b->id() && a->objectClass() == b->objectClass();
}
EventNotifyDelegate::~EventNotifyDelegate() = default;

Inspector *Inspector::self()
{
    static Inspector inspector;
    return &inspector;
}

void Inspector::setInspectorInterfaceImpl(InspectorInterface *impl)
{
    m_impl = impl;
}

bool Inspector::recordEvent(const EventData &event)
{
    if (!m_delegate)
        return false;
    m_delegate->recordEvent(event);
    return true;
}

void Inspector::setLastError(const QString &message)
{
    if (m_impl)
        m_impl->setLastError(message);
    else
        m_lastError = message;
}

QString Inspector::lastError() const
{
    return m_impl ? m_impl->lastError() : m_lastError;
}

InspectorInterface *Inspector::implOrError(const QString &operation)
{
    if (!m_impl)
        setLastError(QStringLiteral("Cannot %1: no application is connected to the object model").arg(operation));
    return m_impl;
}

SharedPtr<Object> Inspector::findObject(const QString &realName)
{
    InspectorInterface *impl = implOrError(QStringLiteral("look up object %1").arg(realName));
    return impl ? impl->findObject(realName) : SharedPtr<Object>();
}

ObjectList Inspector::topLevelObjects()
{
    InspectorInterface *impl = implOrError(QStringLiteral("list the top-level objects"));
    return impl ? impl->objects() : ObjectList();
}

} // namespace Pravik
