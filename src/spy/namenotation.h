#pragma once

#include <QString>

namespace Pravik::Spy {

// The notations of object names that a tester copies between the spy and test scripts.
namespace NameNotation {

// Whether text is a name written as a script writes it, in JavaScript object notation
// ({type: "QPushButton", text: "OK"}), rather than as a real name ({type='QPushButton' ...}).
bool isScriptNotation(const QString &text);
// The real name of a name in JavaScript object notation, as names.js turns it into one:
// texts, numbers and booleans as quoted values, regular expressions (/F.le/i) as patterns,
// nested objects as nested names. Empty, with the reason, for what it cannot read, among
// them a variable of names.js, whose value only the script knows.
QString realNameOf(const QString &scriptNotation, QString *error);
// A symbolic name for an object that the object map does not name yet, as a recording
// would give it: ":" then its label (text, title, name or objectName) and type as
// identifier characters; ":Object" for a name that says neither.
QString proposedSymbolicName(const QString &realName);

} // namespace NameNotation

} // namespace Pravik::Spy
