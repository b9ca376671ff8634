// Descriptor files as the runner sends them: any bytes parse into descriptors the hook can
// use, or fail with a reason that names a line.

#include "hook/objectdescriptors.h"

#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <cstdint>

namespace {

// True when no property name is empty or one of type, window, container or occurrence; an empty
// list counts as usable.
bool usable(const QStringList &properties)
{
    for (const QString &property : properties) {
        if (property.isEmpty() || property == QLatin1String("type") || property == QLatin1String("window")
            || property == QLatin1String("container") || property == QLatin1String("occurrence"))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Pravik::FunctionCallResult<Pravik::ObjectDescriptors> parsed = Pravik::ObjectDescriptors::parse(bytes);
    if (parsed.failed()) {
        // A failed parse must give an error text that starts with "line ".
        if (!parsed.errorText().startsWith(QLatin1String("line ")))
            __builtin_trap();
        return 0;
    }
    // The parsed descriptors are merged on top of the defaults, and the merged set may not hold
    // fewer descriptors than the parsed set alone.
    Pravik::ObjectDescriptors merged = Pravik::ObjectDescriptors::defaults();
    merged.merge(parsed.value());
    if (merged.size() < parsed.value().size())
        __builtin_trap();
    // Four class names are looked up in the parsed set, each in both window-only modes. A
    // descriptor that is found must match the name and mode asked for, and both its identifier and
    // fallback lists must pass usable.
    for (const char *className : {"QObject", "QWidget", "QAbstractButton", "Pravik::ViewItem"}) {
        for (const bool windowsOnly : {false, true}) {
            const Pravik::ObjectDescriptors::Descriptor *descriptor =
                parsed.value().descriptor(QLatin1String(className), windowsOnly);
            if (descriptor && (descriptor->className != QLatin1String(className) || descriptor->windowsOnly != windowsOnly
                               || !usable(descriptor->identifiers) || !usable(descriptor->fallback)))
                __builtin_trap();
        }
    }
    // A plain QObject goes through the merged descriptors; the result is ignored, so only the
    // lookup itself is exercised.
    QObject object;
    (void)merged.descriptorFor(&object);
    return 0;
}
