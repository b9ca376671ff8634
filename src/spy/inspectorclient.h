#pragma once

#include <QObject>
#include <QProcess>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

namespace Pravik::Spy {

// The inspector's protocol as a client: starts "pravikrunner --inspect", writes commands to
// its standard input and hands each command's reply lines to the callback given with it.
// Commands are answered in order; a command whose only answer is an error on standard
// error ends with that error.
class InspectorClient : public QObject
{
    Q_OBJECT

public:
    // lines: the reply lines without "SSPY:"; error: empty when the command was answered.
    using Reply = std::function<void(const QStringList &lines, const QString &error)>;

    explicit InspectorClient(QObject *parent = nullptr);
    ~InspectorClient() override;

    void start(const QString &program, const QStringList &arguments);
    bool isReady() const { return m_ready; }

    // Sends one command; reply runs once the line for which isLast is true has come.
    void request(const QString &command, const std::function<bool(const QString &)> &isLast, const Reply &reply);
    // Sends a command that has no reply.
    void send(const QString &command);

    // A command argument: quoted, with the escapes of the command syntax.
    static QString argument(const QString &text);
    // A name as a reply line carries it, back to its text (dots of child names included).
    static QString unescape(const QString &text);

signals:
    void ready();
    void picked(const QString &name, const QString &className);
    // An error line of the inspector, or the end of the runner.
    void problem(const QString &text);
    void finished();

private:
    struct Pending
    {
        std::function<bool(const QString &)> isLast;
        Reply reply;
        QStringList lines;
    };

    void readOutput();
    void readErrors();
    void handleLine(const QString &line);

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    QQueue<Pending> m_pending;
    bool m_ready = false;
};

} // namespace Pravik::Spy
