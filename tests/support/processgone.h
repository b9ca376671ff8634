#pragma once

#include <QFile>
#include <QString>

namespace Pravik::Testing {

// True when the process has ended. One whose parent has ended as well may linger as a zombie
// until init reaps it: that is gone too.
inline bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) == "Z";
}

} // namespace Pravik::Testing
