/*
 * Converts the text of single options into typed values. Each read function stores the value and
 * returns an empty string when the text is valid; otherwise it returns a message and leaves the
 * target unchanged. takeExitCodeOnFail wraps one of these checks with the parser's presence test
 * and prints the message itself.
 */
#include "runner/optionvalues.h"

#include "runner/console.h"
#include "shared/getopt.h"

#include <QDateTime>
#include <QThread>

namespace Pravik {

QString readExitCodeOnFail(const QString &text, int *code)
{
    bool ok = false;
    // Base 10 is fixed, so "0x10" is refused; empty text and values outside int range also fail.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return QStringLiteral("Invalid exitCodeOnFail. Expected integer value.");
    // The accepted range 0 to 255 is the range of a process exit status.
    if (value < 0 || value > 255)
        return QStringLiteral("Invalid exitCodeOnFail. Expected value greater or equal 0 and less than 256.");
    *code = value;
    return QString();
}

QString readSnoozeFactor(const QString &text, double *factor)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Written as a negated comparison so that NaN is refused too.
    if (!ok || !(value >= 0.0))
        return QStringLiteral("Invalid snoozeFactor. Expected decimal number higher than or equal to 0.0.");
    *factor = value;
    return QString();
}

QString readTimeout(const QString &text, unsigned *seconds)
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 10);
    // Zero is refused, so a timeout, once read, always has a positive length.
    if (!ok || value == 0)
        return QStringLiteral("Invalid timeout value. Expected positive integer number.");
    *seconds = value;
    return QString();
}

QString readRetryCount(const QString &text, unsigned *count)
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 10);
    if (!ok)
        return QStringLiteral("Invalid retry value. Expected non negative integer number.");
    *count = value;
    return QString();
}

QString readVideoRetention(const QString &text, bool *keepPassing)
{
    if (text == QLatin1String("on-failure") || text == QLatin1String("always")) {
        *keepPassing = text == QLatin1String("always");
        return QString();
    }
    return QStringLiteral("Invalid --video-retain value '%1': expected on-failure or always.").arg(text);
}

QString readTraceMode(const QString &text, TraceMode *mode)
{
    // Matching against traceModeName keeps the accepted words and the written names identical.
    for (TraceMode known : {TraceMode::Off, TraceMode::On, TraceMode::OnFailure}) {
        if (text == traceModeName(known)) {
            *mode = known;
            return QString();
        }
    }
    return QStringLiteral("Invalid --trace value '%1': expected off, on or on-failure.").arg(text);
}

QString traceModeName(TraceMode mode)
{
    switch (mode) {
    case TraceMode::Off:
        return QStringLiteral("off");
    case TraceMode::On:
        return QStringLiteral("on");
    case TraceMode::OnFailure:
        // OnFailure falls through to the final return, which also answers any value outside the
        // three enumerators.
        break;
    }
    return QStringLiteral("on-failure");
}

QString readRandomSeed(const QString &text, quint32 *seed)
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 10);
    if (!ok)
        return QStringLiteral("Invalid random value. Expected non negative integer number.");
    *seed = value != 0 ? value : static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
    return QString();
}

QString readJobs(const QString &text, int *jobs)
{
    if (text == QLatin1String("auto")) {
        *jobs = qMax(1, QThread::idealThreadCount());
        return QString();
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 1)
        return QStringLiteral("Invalid jobs value. Expected positive integer number or auto.");
    *jobs = value;
    return QString();
}

bool takeExitCodeOnFail(const GetOpt &parser, const QString &text, int *code, bool *given)
{
    // If the option is absent, *code and *given stay unchanged and the call counts as success.
    if (!parser.isSet(QStringLiteral("exitCodeOnFail")))
        return true;
    const QString message = readExitCodeOnFail(text, code);
    if (!message.isEmpty()) {
        Console::printError(message);
        return false;
    }
    *given = true;
    return true;
}

} // namespace Pravik
