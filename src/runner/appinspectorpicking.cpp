// The object the user clicked while picking: the AUT names it, the inspector reports the
// nearest object it can find by that name.

#include "runner/appinspector.h"

#include "objectmodel/inspector.h"
#include "objectmodel/object.h"
#include "runner/inspectorcommandline.h"
#include "runner/pickedname.h"

#include <cstdio>

namespace Pravik {

bool AppInspector::objectPicked(const QString &name)
{
    const QString found = nearestFindableName(name, [this](const QString &candidate) {
        return static_cast<bool>(findObject(candidate));
    });
    if (const SharedPtr<Object> object = found.isEmpty() ? SharedPtr<Object>() : findObject(found)) {
        QString field = QStringLiteral("+");
        if (hasCapability("HighlightObject"))
            field += highlightFlag(object);
        field += found;
        writeReply(QStringLiteral("@picked: %1\t%2").arg(escapeInspectorText(field), object->className()));
        std::fflush(stdout);
    }
    endPicking();
    return true;
}

} // namespace Pravik
