#pragma once

#include "server/serverexport.h"

#include <QStringList>

namespace Pravik {

// main() of pravikserver, without the program name. Runs until SIGTERM or SIGINT.
PRAVIK_SERVER_EXPORT int serverMain(int argc, char **argv);

} // namespace Pravik
