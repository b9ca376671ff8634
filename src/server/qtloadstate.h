#pragma once

#include "server/serverexport.h"

#include <QByteArray>
#include <QString>

namespace Pravik {

// What the memory map of a started program (the text of /proc/<pid>/maps) tells of its way
// to the hook: whether it loaded a Qt Core library, and the hook the bootstrap loads once
// that Qt starts. A phrase that goes on "the program ...".
PRAVIK_SERVER_EXPORT QString describeQtLoadState(const QByteArray &maps);

} // namespace Pravik
