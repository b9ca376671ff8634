/*
 * Implements the element tree behind coverage reports. Each UIElement owns its children through
 * its own child list and parent pointer, not through QObject parenthood. Every setter stores its
 * value and then emits its change signal, even when the value is unchanged. Event usage is a map
 * from event to count, kept by registerEvent, setUsage and incrementUsage.
 */
#include "shared/uiabstraction/uielement.h"

#include <QUuid>
#include <QtDebug>

#include <limits>
#include <utility>

namespace Pravik::UIAbstraction {

void registerMetaTypes()
{
    // The static local runs the registrations once, on the first call; later calls only read the
    // flag. Registering under the qualified names the signals spell lets queued connections carry
    // these arguments.
    static const bool registered = [] {
        qRegisterMetaType<UIEvent>("Pravik::UIAbstraction::UIEvent");
        qRegisterMetaType<StandardType>("Pravik::UIAbstraction::StandardType");
        qRegisterMetaType<ElementGeometry>("Pravik::UIAbstraction::ElementGeometry");
        qRegisterMetaType<const UIElement *>("const Pravik::UIAbstraction::UIElement*");
        return true;
    }();
    Q_UNUSED(registered)
}

// A null or empty id is replaced by QUuid's string form, braces included.
UIElement::UIElement(const QString &id)
    : m_id(id.isEmpty() ? QUuid::createUuid().toString() : id)
{
    registerMetaTypes();
}

UIElement::~UIElement()
{
    // Children are detached before they go, so that none of them edits the list being walked.
    const QList<UIElement *> children = std::exchange(m_children, {});
    // Clearing m_parent first makes the child's destructor skip removeOne, since this list was
    // already emptied by std::exchange.
    for (UIElement *child : children) {
        child->m_parent = nullptr;
        delete child;
    }
    if (m_parent)
        m_parent->m_children.removeOne(this);
}

void UIElement::setTransparentNode(bool on)
{
    m_isTransparentNode = on;
    emit transparentNodeChanged(this, on);
}

void UIElement::setSubgraphTransparent(bool on)
{
    m_isSubgraphTransparent = on;
    emit subgraphTransparentChanged(this, on);
}

void UIElement::setWindowNode(bool on)
{
    m_isWindowNode = on;
    emit windowNodeChanged(this, on);
}

void UIElement::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged(this, image);
}

void UIElement::setStandardType(const StandardType &type)
{
    m_standardType = type;
    emit standardTypeChanged(this, type);
}

void UIElement::setText(const QString &text)
{
    m_text = text;
    emit textChanged(this, text);
}

void UIElement::setGeometry(const ElementGeometry &geometry)
{
    m_geometry = geometry;
    emit geometryChanged(this, geometry);
}

void UIElement::appendChild(UIElement *child)
{
    // These rules are checked in debug builds only: child is not null, has no parent, and is
    // neither this element nor one of its ancestors.
    Q_ASSERT(child && !child->m_parent && !isSelfOrAncestor(child));
    m_children.append(child);
    child->m_parent = this;
}

bool UIElement::isSelfOrAncestor(const UIElement *candidate) const
{
    for (const UIElement *element = this; element; element = element->m_parent) {
        if (element == candidate)
            return true;
    }
    return false;
}

void UIElement::registerEvent(const UIEvent &event)
{
    if (m_usage.contains(event))
        return;
    m_usage.insert(event, 0);
    emit eventRegistered(this, event);
}

void UIElement::setUsage(const UIEvent &event, int usage)
{
    const auto found = m_usage.constFind(event);
    const bool registered = found != m_usage.constEnd();
    if (!registered) {
        qWarning("Unregistered event occured on { standardType='%s', concreteType='%s', text='%s' }: '%s'",
                 m_standardType.isNull() ? "unknown" : qPrintable(m_standardType.name()), qPrintable(className),
                 qPrintable(m_text), qPrintable(event.name()));
    }
    // An unregistered event counts as 0 before, so setUsage(e, 1) emits usageIncreased with 1.
    // Going from 5 down to 3 stores 3 without a signal.
    const int previous = registered ? found.value() : 0;
    m_usage.insert(event, usage);
    if (previous < usage)
        emit usageIncreased(this, event, usage);
}

void UIElement::incrementUsage(const UIEvent &event)
{
    // value() with a default does not insert, so an unregistered event reaches setUsage's warning
    // and is then stored as 1.
    const int current = m_usage.value(event, 0);
    // A counter at its ceiling stays there rather than wrapping into a negative usage.
    setUsage(event, current == std::numeric_limits<int>::max() ? current : current + 1);
}

int UIElement::subtreeSize() const
{
    // A leaf gives 1; a parent with two leaf children gives 3.
    int size = 1;
    for (const UIElement *child : m_children)
        size += child->subtreeSize();
    return size;
}

} // namespace Pravik::UIAbstraction
