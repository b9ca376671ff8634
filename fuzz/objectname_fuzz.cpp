#include "objectmodel/objectname.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// A name that parses must come back from its canonical text as the same name with the same
// text, and every property must judge any value without trouble.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const Pravik::FunctionCallResult<Pravik::ObjectName> name = Pravik::ObjectName::parse(text);
    (void)Pravik::ObjectName::normalise(text);
    if (name.failed()) {
        if (name.errorText().isEmpty())
            __builtin_trap();
        return 0;
    }
    const QString canonical = name.value().toString();
    const Pravik::FunctionCallResult<Pravik::ObjectName> again = Pravik::ObjectName::parse(canonical);
    if (again.failed() || again.value() != name.value() || again.value().toString() != canonical)
        __builtin_trap();
    for (const Pravik::ObjectName::Property &property : name.value().properties()) {
        (void)property.matches(text);
        (void)property.matches(property.value());
    }
    return 0;
}
