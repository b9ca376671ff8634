#pragma once

// The processes a test started, reached through their parents: an AUT is the child of the
// server that started it, and a server the child of whatever launched it.

#include <QFile>
#include <QList>

#include <csignal>
#include <sys/types.h>

namespace Pravik::Testing {

// The children of a process, by pid.
inline QList<qint64> childPids(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> pids;
    if (!children.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &child : children.readAll().simplified().split(' ')) {
        if (!child.isEmpty())
            pids << child.toLongLong();
    }
    return pids;
}

// Every process below pid, children before their own children.
inline QList<qint64> descendantPids(qint64 pid)
{
    QList<qint64> pids = childPids(pid);
    for (int i = 0; i < pids.size(); ++i)
        pids << childPids(pids.at(i));
    return pids;
}

// Kills what the list names; the AUTs that a server lets live on after its own end are among them.
inline void killAll(const QList<qint64> &pids)
{
    for (const qint64 pid : pids)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace Pravik::Testing
