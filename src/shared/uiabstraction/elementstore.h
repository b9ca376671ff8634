#pragma once

#include "shared/uiabstraction/uiabstractionexport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace Pravik::UIAbstraction {

class UIElement;

// The elements one AUT announced as whole elements, in arrival order. Elements that arrived
// nested inside another belong to that one only and are not listed. The store does not own
// its elements: whoever discards it deletes its roots first (deleteRoots()).
class PRAVIK_UIABSTRACTION_EXPORT ElementStore : public QObject
{
    Q_OBJECT

public:
    ElementStore() = default;

    const QList<UIElement *> &elements() const { return m_elements; }
    // The first listed element with that id, null when none is listed. Answered from an
    // index: AUTs with thousands of elements send a record per event.
    UIElement *find(const QString &id) const { return m_index.value(id); }
    bool contains(const QString &id) const { return m_index.contains(id); }
    // Listed elements without a parent, in list order.
    QList<const UIElement *> roots() const;

    void append(UIElement *element);
    // Deletes the roots (and with them every listed element) and empties the list.
    void deleteRoots();

    // Elements held, nested ones included, and the bytes of record data taken in so far: what
    // the caps of a store count against.
    int elementCount() const { return m_elementCount; }
    void addToElementCount(int count) { m_elementCount += count; }
    qint64 bytesTaken() const { return m_bytesTaken; }
    void addBytesTaken(qint64 bytes) { m_bytesTaken += bytes; }

signals:
    void elementAdded(const Pravik::UIAbstraction::UIElement *element);

private:
    QList<UIElement *> m_elements;
    QHash<QString, UIElement *> m_index;
    int m_elementCount = 0;
    qint64 m_bytesTaken = 0;
};

} // namespace Pravik::UIAbstraction
