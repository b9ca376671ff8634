#pragma once

#include "server/serverexport.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace Pravik {

// The log lines about peers that were refused or dropped before they proved who they are. A
// stranger makes them as fast as it can connect, so a period shows at most a few of them, and
// one line at its end says how many more there were.
class PRAVIK_SERVER_EXPORT RefusalLog : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int linesPerPeriod = 10;
        int periodMs = 10000;
        // Where the lines go; a warning of the server's log unless set.
        std::function<void(const QString &)> write;
    };

    explicit RefusalLog(const Options &options, QObject *parent = nullptr);
    // Says how many were left out of a period that has not ended yet.
    ~RefusalLog() override;

    // Writes line, unless this period has had its lines; then only counts it.
    void log(const QString &line);
    // Ends the period now (its timer does it otherwise): the summary of what was left out, if
    // anything was, and the next line starts a new period.
    void endPeriod();

private:
    Options m_options;
    QTimer m_period;
    int m_written = 0;
    int m_leftOut = 0;
};

} // namespace Pravik
