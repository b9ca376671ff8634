#pragma once

#include "shared/functioncallresult.h"

#include <QString>
#include <QVector>

namespace Pravik {

// One step of typing: plain text typed character by character, or one key with modifiers.
struct KeyStroke
{
    QString text;   // plain text; empty for a key
    int key = 0;    // a Qt::Key, for a key
    int modifiers = 0; // Qt::KeyboardModifiers, for a key
    bool isKey() const { return key != 0; }
};

// Reads what a tester types: text with special keys in angle brackets, "Ann<Tab>Smith<Return>",
// "<Ctrl+A>", "<Shift+Left>". A bracket that holds no key name ("a < b", "<" at the end) is
// typed as it stands; a bracketed word that names no key is an error, so that a misspelt key
// is never typed as text.
class KeySequenceParser
{
public:
    static FunctionCallResult<QVector<KeyStroke>> parse(const QString &text);
    // One key name with optional modifiers, "Ctrl+Shift+Home"; false for an unknown name.
    static bool parseKey(const QString &name, int *key, int *modifiers);
};

} // namespace Pravik
