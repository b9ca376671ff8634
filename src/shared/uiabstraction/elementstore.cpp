#include "shared/uiabstraction/elementstore.h"

#include "shared/uiabstraction/uielement.h"

namespace Pravik::UIAbstraction {

QList<const UIElement *> ElementStore::roots() const
{
    QList<const UIElement *> result;
    for (const UIElement *element : m_elements) {
        if (!element->parentElement())
            result.append(element);
    }
    return result;
}

void ElementStore::append(UIElement *element)
{
    m_elements.append(element);
    // A merge can list two elements with one id; lookups keep finding the first, as a walk
    // through the list would.
    if (!m_index.contains(element->id()))
        m_index.insert(element->id(), element);
    emit elementAdded(element);
}

void ElementStore::deleteRoots()
{
    // Every listed element hangs below a listed root, so deleting the roots deletes them all;
    // the roots are taken first because a deleted subtree may hold later list entries.
    const QList<const UIElement *> rootElements = roots();
    m_elements.clear();
    m_index.clear();
    m_elementCount = 0;
    m_bytesTaken = 0;
    for (const UIElement *root : rootElements)
        delete root;
}

} // namespace Pravik::UIAbstraction
