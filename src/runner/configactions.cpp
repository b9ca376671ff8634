#include "runner/configactions.h"

namespace Pravik {

const GenericConfigAction genericConfigActions[] = {
    {"setBaseDir", 2, "/Wrappers/%1/BaseDir", "=%2", "<wrapper> <dir>"},
    {"addInitScript", 2, "/Wrappers/%1/InitScripts", "+%2", "<wrapper> <script>"},
    {"addWebExtension", 1, "/Wrappers/Web/ExtensionScripts", "+%1", "<script>"},
    {"addQtWebExtension", 1, "/Wrappers/Qt/ExtensionScripts", "+%1", "<script>"},
    {"eagerAUTShutdown", 2, "/EagerAUTShutdown/%1", "=%2", "<aut> <true|false>"},
    {nullptr, 0, nullptr, nullptr, nullptr},
};

} // namespace Pravik
