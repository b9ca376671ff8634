// The object the user clicked while picking: the AUT names it, the inspector reports the
// nearest object it can find by that name.

#include "runner/appinspector.h"

#include "objectmodel/inspector.h"
#include "objectmodel/object.h"
#include "runner/inspectorcommandline.h"

#include <cstdio>

namespace Pravik {

void AppInspector::objectPicked(const QString &name)
{
    QString lookup = name;
    SharedPtr<Object> object = findObject(lookup);
    if (!object) {
        QString doubled = name;
        doubled.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        object = findObject(doubled);
        lookup = doubled;
    }
    // An object that cannot be found by its own name is shown by its nearest ancestor
    // that can, so that the user lands close to what was clicked.
    while (!object) {
        const int dot = lookup.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            break;
        lookup.truncate(dot);
        object = findObject(lookup);
    }
    if (object) {
        QString field = QStringLiteral("+");
        if (hasCapability("HighlightObject"))
            field += highlightFlag(object);
        field += lookup;
        writeReply(QStringLiteral("@picked: %1\t%2").arg(escapeInspectorText(field), object->className()));
        std::fflush(stdout);
    }
    endPicking();
}

} // namespace Pravik
