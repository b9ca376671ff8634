#pragma once

#include <QByteArray>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

// One element of a coverage report (coverage_N.xml) as the file holds it, with nothing of Qt
// Gui: the runner writes these from its element stores, the suite summary reads them back.
// A null string is an attribute or element the file does not have.
struct CoverageElement
{
    QString id;
    // The "type" attribute; null: not written.
    QString standardType;
    QString className;
    QString simplifiedType;
    // Empty: not written.
    QString nameSpace;
    QString realName;
    QString symbolicName;
    // The picture as the file holds it, PNG in Base64; empty: none.
    QByteArray imageBase64;
    QStringList superclasses;
    bool isWindowNode = false;
    // Whether the element was ever on the screen; Unknown (no "shown" attribute) in reports of
    // applications that did not say.
    enum class Shown { Unknown, Never, Yes };
    Shown shown = Shown::Unknown;
    // An invalid rectangle: no geometry.
    QRect geometry;
    bool isGeometryRelative = false;
    QString text;
    // Usage per event name; written in name order.
    QMap<QString, int> usage;
    QMap<QString, QString> properties;
    QMap<QString, QString> identifyingProperties;
    std::vector<CoverageElement> children;

    friend bool operator==(const CoverageElement &a, const CoverageElement &b)
    {
        return a.id == b.id && a.standardType == b.standardType && a.className == b.className
            && a.simplifiedType == b.simplifiedType && a.nameSpace == b.nameSpace && a.realName == b.realName
            && a.symbolicName == b.symbolicName && a.imageBase64 == b.imageBase64
            && a.superclasses == b.superclasses && a.isWindowNode == b.isWindowNode && a.shown == b.shown && a.geometry == b.geometry
            && a.isGeometryRelative == b.isGeometryRelative && a.text == b.text && a.usage == b.usage
            && a.properties == b.properties && a.identifyingProperties == b.identifyingProperties
            && a.children == b.children;
    }
    friend bool operator!=(const CoverageElement &a, const CoverageElement &b) { return !(a == b); }
};

} // namespace Pravik
