/*
 * Defines serverLog, the logging category named "pravik.server".
 */
#include "server/serverlog.h"

namespace Pravik {

Q_LOGGING_CATEGORY(serverLog, "pravik.server")

} // namespace Pravik
