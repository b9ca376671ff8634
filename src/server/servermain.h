#pragma once

#include <QStringList>

namespace Pravik {

// main() of pravikserver, without the program name. Runs until SIGTERM or SIGINT.
int serverMain(int argc, char **argv);

} // namespace Pravik
