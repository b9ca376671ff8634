#pragma once

#include "interpreter/interpreterexport.h"

#include <QString>

namespace Pravik {

class ObjectMap;

// Letters and digits of text (at most 40), everything else as one '_' between them.
PRAVIK_INTERPRETER_EXPORT QString identifierPart(const QString &text);

// A symbolic name for realName that map does not use yet: ":" then the object's label
// (text, title, name or objectName) and type as identifier characters, "_2", "_3"... when
// taken. ":Object" for a name that says neither.
PRAVIK_INTERPRETER_EXPORT QString newSymbolicName(const ObjectMap &map, const QString &realName);

} // namespace Pravik
