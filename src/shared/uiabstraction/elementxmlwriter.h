#pragma once

#include "shared/uiabstraction/uiabstractionexport.h"

#include <QList>
#include <QString>

class QIODevice;
class QXmlStreamWriter;

namespace Pravik::UIAbstraction {

class UIElement;

// Writes elements as XML: whole coverage reports (<ui version="1.0"><execution><state>...), or
// single element entries into a writer of the caller's, as an object dump does. The elements
// become the plain records of CoverageXml (shared/coveragexml.h), which writes them.
class PRAVIK_UIABSTRACTION_EXPORT ElementXmlWriter
{
public:
    struct Options
    {
        // Each element's picture as Base64 PNG in an <image> element.
        bool includeImages = true;
        // Transparent nodes write no element of their own; their children take their place.
        bool foldTransparentNodes = true;
    };

    ElementXmlWriter() = default;
    explicit ElementXmlWriter(const Options &options) : m_options(options) {}

    // Truncates and writes fileName; false with errorString() set when that fails.
    bool writeReport(const QString &fileName, const QList<const UIElement *> &roots);
    bool writeReport(QIODevice *device, const QList<const UIElement *> &roots);
    // The entry of one element (with its subtree) at the writer's current position.
    void writeElement(QXmlStreamWriter &xml, const UIElement &element) const;

    QString errorString() const { return m_error; }
    // The application the reports name; none when empty.
    void setApplication(const QString &name) { m_application = name; }

private:
    Options m_options;
    QString m_application;
    QString m_error;
};

} // namespace Pravik::UIAbstraction
