#pragma once

#include "shared/uiabstraction/elementgeometry.h"
#include "shared/uiabstraction/standardtype.h"
#include "shared/uiabstraction/streamtype.h"
#include "shared/uiabstraction/uiabstractionexport.h"
#include "shared/uiabstraction/uievent.h"

#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QString>

namespace Pravik::UIAbstraction {

class UIElement;

// The payloads of coverage records as an AUT sends them, one function per stream type. Each
// payload starts with the id of the element it concerns.
class PRAVIK_UIABSTRACTION_EXPORT RecordWriter
{
public:
    // The element with its whole subtree; withImages false leaves every image out (null).
    static QByteArray elementAdded(const UIElement &element, bool withImages = true);
    static QByteArray childAdded(const QString &parentId, const QString &childId);
    static QByteArray eventRegistered(const QString &id, const UIEvent &event);
    static QByteArray geometryChanged(const QString &id, const ElementGeometry &geometry);
    static QByteArray imageChanged(const QString &id, const QImage &image);
    static QByteArray standardTypeChanged(const QString &id, const StandardType &type);
    static QByteArray textChanged(const QString &id, const QString &text);
    static QByteArray nodeTransparencyChanged(const QString &id, bool on);
    static QByteArray subgraphTransparencyChanged(const QString &id, bool on);
    static QByteArray nodeWindowTypeChanged(const QString &id, bool on);
    static QByteArray shownChanged(const QString &id, bool shown);
    static QByteArray coverageChanged(const QString &id, const UIEvent &event, qint32 usage);

    // One serialised element and its subtree, for callers that build larger payloads.
    static void writeElement(QDataStream &stream, const UIElement &element, bool withImages);
};

} // namespace Pravik::UIAbstraction
