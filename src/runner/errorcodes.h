#pragma once

#include <QString>

namespace Pravik {

// Title and detail for an error code the server answers in place of an application id (-19
// to -1; -17 is also raised for an AUT that does not answer). aut names the application;
// with an empty aut the start failures carry no "could not be started" preamble.
void errorString(int code, const QString &aut, QString *title, QString *detail);

} // namespace Pravik
