#pragma once

#include <QDateTime>
#include <QString>

namespace Pravik::Logging {

// One message as the Logger hands it to its writers. The type is Qt's QtMsgType value.
struct LogRecord
{
    QDateTime time;
    int type = QtDebugMsg;
    QString category;
    QString message;
};

} // namespace Pravik::Logging
