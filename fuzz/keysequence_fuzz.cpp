#include "hook/keysequenceparser.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Whatever a script types: a parse either fails with a text or gives non-empty text runs
// and real keys, whose text never holds more characters than the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto result = Pravik::KeySequenceParser::parse(text);
    if (result.failed()) {
        if (result.errorText().isEmpty())
            __builtin_trap();
        return 0;
    }
    int characters = 0;
    for (const Pravik::KeyStroke &stroke : result.value()) {
        if (stroke.isKey()) {
            if (!stroke.text.isEmpty() || (stroke.modifiers & ~int(Qt::KeyboardModifierMask)) != 0)
                __builtin_trap();
        } else if (stroke.text.isEmpty()) {
            __builtin_trap();
        }
        characters += stroke.text.size();
    }
    if (characters > text.size())
        __builtin_trap();
    int key = 0;
    int modifiers = 0;
    (void)Pravik::KeySequenceParser::parseKey(text, &key, &modifiers);
    return 0;
}
