/*
 * A RunnerApplications double for interpreter tests. It writes each start, attach, launch wait,
 * detach, context switch and freeze check as one line into the caller's list, and answers
 * everything else with fixed values. Started contexts are kept in order in contexts. Each is
 * numbered from 1, with process id 4000 plus that number, and each new one becomes current. Tests
 * use the public fields to preset the default context or a start error, and to read back the
 * state.
 */
#pragma once

#include "interpreter/runnerapplications.h"

#include <QStringList>

namespace Pravik {

// Applications from canned answers: every start or attach succeeds (unless startError is
// set) with a new context that becomes the current one.
class FakeApplications : public RunnerApplications
{
public:
    // Keeps a reference, so the list must outlive this object.
    explicit FakeApplications(QStringList &calls)
        : m_calls(calls)
    {
    }

    // Every context handed out, in start order; each appid is its position plus one.
    QList<SharedPtr<ApplicationContext>> contexts;
    SharedPtr<ApplicationContext> current = ApplicationContext::empty();
    SharedPtr<ApplicationContext> defaultContext = ApplicationContext::empty();
    // When this is not empty, every start fails with this text and creates no context.
    QString startError;

    SharedPtr<ApplicationContext> startApplication(const QString &aut, const QString &host, int port, int timeout,
                                                   QString *error) override
    {
        return start(QStringLiteral("startApplication %1 %2 %3 %4").arg(aut, host).arg(port).arg(timeout), error);
    }
    SharedPtr<ApplicationContext> attachToApplication(const QString &name, const QString &host, int port, int timeout,
                                                      QString *error) override
    {
        return start(QStringLiteral("attachToApplication %1 %2 %3 %4").arg(name, host).arg(port).arg(timeout), error);
    }
    // Only the name is recorded; host, port, timeout and arguments are ignored.
    SharedPtr<ApplicationContext> startLauncher(const QString &name, const QString &, int, int,
                                                const QMap<QString, QVariant> &, QString *error) override
    {
        return start(QStringLiteral("startLauncher %1").arg(name), error);
    }
    // Only records the call. The context stays in contexts, so isRunning still answers true for
    // it.
    bool detachFromApplication(const SharedPtr<ApplicationContext> &c) override
    {
        m_calls.append(QStringLiteral("detach %1").arg(c->appid));
        return true;
    }
    SharedPtr<ApplicationContext> waitForApplicationLaunch(int timeout, QString *error) override
    {
        // The second word of the recorded line is 'launched', so contexts from this call get that
        // name.
        return start(QStringLiteral("waitForApplicationLaunch launched %1").arg(timeout), error);
    }
    SharedPtr<ApplicationContext> defaultApplicationContext() override { return defaultContext; }
    // An empty name asks for the current context. Otherwise it returns the first started context
    // with that name, or an empty context when none matches.
    SharedPtr<ApplicationContext> applicationContext(const QString &name) override
    {
        if (name.isEmpty())
            return current;
        for (const auto &c : contexts)
            if (c->name == name)
                return c;
        return ApplicationContext::empty();
    }
    // The switch is recorded even when it fails. A context not in contexts leaves current
    // unchanged.
    bool setApplicationContext(const SharedPtr<ApplicationContext> &c) override
    {
        m_calls.append(QStringLiteral("setApplicationContext %1").arg(c->appid));
        if (!isRunning(c))
            return false;
        current = c;
        return true;
    }
    QList<SharedPtr<ApplicationContext>> applicationContextList() override { return contexts; }
    qint64 usedMemory(const SharedPtr<ApplicationContext> &) override { return 1024; }
    qint64 totalTime(const SharedPtr<ApplicationContext> &) override { return 7; }
    QString environmentVariable(const SharedPtr<ApplicationContext> &, const QString &name) override
    {
        return QStringLiteral("value of ") + name;
    }
    QString currentWorkingDirectory(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("/aut"); }
    QString hostForContext(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("127.0.0.1"); }
    quint16 portForContext(const SharedPtr<ApplicationContext> &) override { return 4322; }
    // Compares application ids, so a different object carrying a listed appid counts as running.
    bool isRunning(const SharedPtr<ApplicationContext> &c) override
    {
        for (const auto &listed : contexts)
            if (listed->appid == c->appid)
                return true;
        return false;
    }
    // Never reports frozen; only the number of seconds asked about is recorded.
    bool isFrozen(const SharedPtr<ApplicationContext> &, int seconds) override
    {
        m_calls.append(QStringLiteral("isFrozen %1").arg(seconds));
        return false;
    }
    int processId(const SharedPtr<ApplicationContext> &c) override { return c->pid; }
    QString readStdout(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("out"); }
    QString readStderr(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("err"); }
    QString osName(const SharedPtr<ApplicationContext> &) override { return QStringLiteral("Linux"); }

private:
    // "startApplication addressbook --fast ...": the second word names the new context.
    SharedPtr<ApplicationContext> start(const QString &what, QString *error)
    {
        m_calls.append(what);
        // error is written only on this path, so a caller must pass a valid pointer whenever
        // startError may be set.
        if (!startError.isEmpty()) {
            *error = startError;
            return ApplicationContext::empty();
        }
        // The first start gets appid 1 and pid 4001. The name is the second space-separated word,
        // so 'startApplication addressbook host 4322 20' yields 'addressbook'. An application name
        // that contains a space keeps only its first word.
        SharedPtr<ApplicationContext> context(new ApplicationContext(contexts.size() + 1, what.section(QLatin1Char(' '), 1, 1)));
        context->pid = 4000 + context->appid;
        contexts.append(context);
        current = context;
        return context;
    }

    QStringList &m_calls;
};

} // namespace Pravik
