#include "interpreter/runnerinterface.h"

namespace Pravik {

RunnerInterface::~RunnerInterface() = default;

QString RunnerInterface::symbolicNameOf(const QString &)
{
    return QString();
}

QString RunnerInterface::addToObjectMap(const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("this runner keeps no object map");
    return QString();
}

} // namespace Pravik
