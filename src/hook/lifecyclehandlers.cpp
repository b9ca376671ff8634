// The application's life-cycle messages: who it is, how it runs, the runner's hand-shakes.

#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <sys/resource.h>
#include <unistd.h>

namespace Pravik {

namespace {

// Resident memory in bytes, from the kernel's page counts.
qint64 usedMemory()
{
    // The second field of /proc/self/statm is the resident set size in pages. When the file cannot
    // be opened or parsed, the answer is -1.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    bool ok = false;
    const qint64 pages = fields.at(1).trimmed().toLongLong(&ok);
    // For example, 1000 pages at a 4096-byte page size give 4096000 bytes.
    return ok ? pages * qint64(::sysconf(_SC_PAGESIZE)) : -1;
}

// Processor time used so far (user and system), in milliseconds.
qint64 totalTime()
{
    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    // The seconds are summed as qint64 before being scaled to microseconds. For example, 1 s of
    // user time plus 0.5 s of system time gives 1500000 µs, which returns 1500.
    const qint64 micros = (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000
        + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    return micros / 1000;
}

} // namespace

void registerLifecycleHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    // Taken once when the handlers are registered, so every "startTime" answer reports that moment
    // in milliseconds since the epoch.
    const qint64 startTime = QDateTime::currentMSecsSinceEpoch();

    dispatcher.registerCall(QStringLiteral("getPID"), [](const HookRequest &) {
        return HookCallResult(QVariant(qint64(QCoreApplication::applicationPid())));
    });
    dispatcher.registerCall(QStringLiteral("autInfo"), [startTime](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        QString what;
        // Argument 0 names the item; "environmentVariable" also reads the variable's name from
        // argument 1.
        if (!args.readString(0, &what))
            return HookCallResult::failure(args.errorText());
        if (what == QLatin1String("startTime"))
            return HookCallResult(QVariant(startTime));
        if (what == QLatin1String("arguments"))
            return HookCallResult(QVariant(QCoreApplication::arguments()));
        if (what == QLatin1String("environmentVariable")) {
            QString name;
            if (!args.readString(1, &name))
                return HookCallResult::failure(args.errorText());
            // An unset variable answers an empty text, as the script API promises.
            return HookCallResult(QVariant(qEnvironmentVariable(name.toLocal8Bit().constData())));
        }
        return HookCallResult::failure(QStringLiteral("autInfo: unknown item '%1'").arg(what));
    });
    dispatcher.registerCall(QStringLiteral("getCWD"), [](const HookRequest &) {
        return HookCallResult(QVariant(QDir::currentPath()));
    });
    dispatcher.registerCall(QStringLiteral("getOSName"), [](const HookRequest &) {
        return HookCallResult(QVariant(QSysInfo::prettyProductName()));
    });
    dispatcher.registerCall(QStringLiteral("getUsedMemory"), [](const HookRequest &) {
        return HookCallResult(QVariant(usedMemory()));
    });
    dispatcher.registerCall(QStringLiteral("getTotalTime"), [](const HookRequest &) {
        return HookCallResult(QVariant(totalTime()));
    });

    // A shared_ptr lets the send handler and the call handler share one value after this function
    // returns; it stays -1 until the runner sends a version.
    auto suiteVersion = std::make_shared<int>(-1);
    dispatcher.registerSend(QStringLiteral("testSuiteVersion"), [suiteVersion](const HookRequest &request) {
        // A send without arguments keeps the previous value.
        if (!request.args.isEmpty())
            *suiteVersion = request.args.first().toInt();
    });
    dispatcher.registerCall(QStringLiteral("testSuiteVersion"), [suiteVersion](const HookRequest &) {
        return HookCallResult(QVariant(*suiteVersion));
    });
    // These handlers hold context by reference, so the context must stay alive as long as the
    // dispatcher can still call them.
    dispatcher.registerSend(QStringLiteral("requestAnswer"), [&context](const HookRequest &request) {
        // Reaching this handler is the proof that the GUI thread is not frozen.
        if (!context.peer())
            return;
        // A non-negative sender id is answered directly; otherwise the answer goes to the owner.
        if (request.from >= 0)
            context.peer()->sendTo(request.from, QStringLiteral("answer"), {});
        else
            context.peer()->sendToOwner(QStringLiteral("answer"), {});
    });
    dispatcher.registerSend(QStringLiteral("testDataCleanup"), [&context](const HookRequest &) {
        // It is a send, so the runner gets no reply.
        context.runTestDataCleanups();
    });
}

} // namespace Pravik
