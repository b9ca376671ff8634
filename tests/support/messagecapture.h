#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Pravik::Testing {

// The Qt messages of every thread kept by the last MessageCapture, so that tests can look for
// them with logged() and its kin.
inline QMutex s_logMutex;
inline QStringList s_log;

inline bool logged(const QString &message)
{
    QMutexLocker lock(&s_logMutex);
    return s_log.contains(message);
}

inline bool loggedPart(const QString &part)
{
    QMutexLocker lock(&s_logMutex);
    for (const QString &line : qAsConst(s_log)) {
        if (line.contains(part))
            return true;
    }
    return false;
}

inline void clearLog()
{
    QMutexLocker lock(&s_logMutex);
    s_log.clear();
}

inline QString logText()
{
    QMutexLocker lock(&s_logMutex);
    return s_log.join(QLatin1Char('\n'));
}

// Keeps Qt messages instead of printing them while it lives; what it kept stays readable until
// the next capture starts.
class MessageCapture
{
public:
    MessageCapture()
    {
        clearLog();
        m_previous = qInstallMessageHandler(keep);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

private:
    static void keep(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&s_logMutex);
        s_log << message;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace Pravik::Testing
