#include "objectmodel/objectmap.h"
#include "objectmodel/objectname.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// A text that loads must give a map whose text form loads back to the same map; a text
// that does not load must leave the map as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    Pravik::ObjectMap map;
    map.add(QStringLiteral(":Before"), QStringLiteral("{type='Before'}"));
    const QString before = map.toString();
    QString error;
    if (!map.loadFromString(text, &error)) {
        if (error.isEmpty() || map.toString() != before)
            __builtin_trap();
        return 0;
    }
    const QString saved = map.toString();
    Pravik::ObjectMap reloaded;
    if (!reloaded.loadFromString(saved) || reloaded.toString() != saved)
        __builtin_trap();
    for (const QString &symbolicName : map.symbolicNames()) {
        if (map.symbolicName(map.realName(symbolicName)).isEmpty())
            __builtin_trap();
        // Resolving must end (no loop through references) and give a name its text can hold.
        const Pravik::FunctionCallResult<Pravik::ObjectName> resolved = map.resolve(symbolicName);
        if (resolved.succeeded() && Pravik::ObjectName::parse(resolved.value().toString()).failed())
            __builtin_trap();
    }
    return 0;
}
