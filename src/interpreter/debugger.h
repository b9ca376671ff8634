#pragma once

#include "interpreter/interpreterexport.h"
#include "testlib/lineinfo.h"

#include <QAtomicInt>
#include <QString>

class QIODevice;

namespace Pravik {

class Interpreter;

// Whether a pause also prints the choices a person can type. An IDE driving the runner
// (--ide) knows them and turns this off.
extern PRAVIK_INTERPRETER_EXPORT bool pravik_verbose_debugger;

// A small command-line debugger. A pause prints where the script is and reads one command
// from standard input: "c" (continue), "a" (abort the script), "r" (retry, where offered),
// "bt" (show the call stack, then read again). The JavaScript engine has no statement
// hooks, so a pause asked for from outside (requestPause) happens at the script's next
// call into the script API; a Python script pauses at its next line.
class PRAVIK_INTERPRETER_EXPORT Debugger
{
public:
    enum DbgMode { NoDebugging = 0, StopOnError = 1, Debugging = 2 };
    enum class Decision { Continue, Retry, Abort };

    Debugger(Interpreter *interpreter, DbgMode mode);
    ~Debugger();
    Debugger(const Debugger &) = delete;
    Debugger &operator=(const Debugger &) = delete;

    // The debugger of the running interpreter; null when it runs without one.
    static Debugger *self();

    DbgMode mode() const { return m_mode; }
    // Pauses ask the user only while active; off when standard input has ended.
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // The position of a source id and line of the running interpreter (see
    // Interpreter::debuggerPosition); works without a debugger too.
    static LineInfo findSourceId(int sourceId, int line);

    Decision pause(const QString &reason, bool offerRetry = false);
    // The object-not-found pause: false when the user chose to abort.
    bool objectNotFound(const QString &name, const QString &message);

    // Thread-safe; the pause happens at the script's next API call.
    void requestPause() { m_pauseRequested.storeRelease(1); }
    bool takePauseRequest() { return m_pauseRequested.fetchAndStoreAcquire(0) != 0; }
    bool pauseRequested() const { return m_pauseRequested.loadAcquire() != 0; }

    // Not owned; standard input and output when null.
    void setStreams(QIODevice *input, QIODevice *output);

private:
    void write(const QString &text);
    bool readCommand(QString *command);

    Interpreter *m_interpreter;
    DbgMode m_mode;
    bool m_active = true;
    QAtomicInt m_pauseRequested;
    QIODevice *m_input = nullptr;
    QIODevice *m_output = nullptr;
};

} // namespace Pravik
