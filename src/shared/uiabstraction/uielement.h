#pragma once

#include "shared/uiabstraction/elementgeometry.h"
#include "shared/uiabstraction/standardtype.h"
#include "shared/uiabstraction/uiabstractionexport.h"
#include "shared/uiabstraction/uievent.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pravik::UIAbstraction {

// One element of an AUT's user interface as the coverage report sees it. An element owns its
// children; deleting it deletes its subtree and takes it out of its parent's children.
class PRAVIK_UIABSTRACTION_EXPORT UIElement : public QObject
{
    Q_OBJECT

public:
    // An empty id gets a fresh UUID, so that every element can be named in a record.
    explicit UIElement(const QString &id = QString());
    ~UIElement() override;

    const QString &id() const { return m_id; }

    bool isTransparentNode() const { return m_isTransparentNode; }
    void setTransparentNode(bool on);
    bool isSubgraphTransparent() const { return m_isSubgraphTransparent; }
    void setSubgraphTransparent(bool on);
    bool isWindowNode() const { return m_isWindowNode; }
    void setWindowNode(bool on);
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    const StandardType &standardType() const { return m_standardType; }
    void setStandardType(const StandardType &type);
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const ElementGeometry &geometry() const { return m_geometry; }
    void setGeometry(const ElementGeometry &geometry);

    // Descriptive fields, set once when the element is made; they have no change signal.
    QString realName;
    QString symbolicName;
    QString className;
    QString simplifiedType;
    QString nameSpace;
    QStringList superclasses;
    QHash<QString, QString> properties;
    QHash<QString, QString> identifyingProperties;
    // Whether the element was ever on the screen; unset when the application did not say.
    std::optional<bool> everShown;

    const QList<UIElement *> &children() const { return m_children; }
    UIElement *parentElement() const { return m_parent; }
    // Takes ownership of child, which must have no parent yet.
    void appendChild(UIElement *child);
    // True when candidate is this element or one of its ancestors: making it a child would
    // close a cycle, whose elements would own each other.
    bool isSelfOrAncestor(const UIElement *candidate) const;

    const QMap<UIEvent, int> &usage() const { return m_usage; }
    bool hasEvent(const UIEvent &event) const { return m_usage.contains(event); }
    // Registers event with usage 0; an event already registered keeps its usage.
    void registerEvent(const UIEvent &event);
    // Warns when event was never registered (the AUT reported an event it did not announce),
    // then stores usage; usageIncreased is emitted only when the value grew.
    void setUsage(const UIEvent &event, int usage);
    void incrementUsage(const UIEvent &event);

    // Number of elements in this subtree, this one included.
    int subtreeSize() const;

signals:
    void childAdded(const Pravik::UIAbstraction::UIElement *element, const Pravik::UIAbstraction::UIElement *child);
    void eventRegistered(const Pravik::UIAbstraction::UIElement *element, Pravik::UIAbstraction::UIEvent event);
    void geometryChanged(const Pravik::UIAbstraction::UIElement *element, Pravik::UIAbstraction::ElementGeometry geometry);
    void imageChanged(const Pravik::UIAbstraction::UIElement *element, QImage image);
    void standardTypeChanged(const Pravik::UIAbstraction::UIElement *element,
                             Pravik::UIAbstraction::StandardType standardType);
    void subgraphTransparentChanged(const Pravik::UIAbstraction::UIElement *element, bool isSubgraphTransparent);
    void textChanged(const Pravik::UIAbstraction::UIElement *element, QString text);
    void transparentNodeChanged(const Pravik::UIAbstraction::UIElement *element, bool isTransparentNode);
    void usageIncreased(const Pravik::UIAbstraction::UIElement *element, Pravik::UIAbstraction::UIEvent event, int usage);
    void windowNodeChanged(const Pravik::UIAbstraction::UIElement *element, bool isWindowNode);

private:
    QString m_id;
    bool m_isTransparentNode = false;
    bool m_isSubgraphTransparent = false;
    bool m_isWindowNode = false;
    QImage m_image;
    QList<UIElement *> m_children;
    UIElement *m_parent = nullptr;
    QMap<UIEvent, int> m_usage;
    StandardType m_standardType;
    QString m_text;
    ElementGeometry m_geometry;
};

// Registers UIEvent, StandardType and ElementGeometry with Qt's meta-type system under their
// qualified names; done by every UIElement, callable before any exists.
PRAVIK_UIABSTRACTION_EXPORT void registerMetaTypes();

} // namespace Pravik::UIAbstraction

Q_DECLARE_METATYPE(const Pravik::UIAbstraction::UIElement *)
