#pragma once

#include "scheduler/schedulerexport.h"

#include <QByteArray>
#include <QStringList>

namespace Pravik {

// A test-case runner reused as a worker: the suite run starts it with this variable set to
// "<parent pid>:<descriptor>", the end of a socket on which the worker says, after each test
// case, how it ended. The suite run hands it the next test case on its standard input; the
// end of that input ends the worker. Both directions carry frames: a 4-byte big-endian length,
// then that many bytes.
constexpr char WorkerVariable[] = "PRAVIK_WORKER";

// A worker takes at most this many test cases, then a fresh process takes over: a leak of a
// test case stays bounded, and its start, one in so many test cases, costs next to nothing.
constexpr int WorkerTestCaseLimit = 50;

// Frames larger than this are taken as a broken peer, never as a request.
constexpr int MaxWorkerFrame = 1 << 20;

PRAVIK_SCHEDULER_EXPORT QByteArray workerFrame(const QByteArray &payload);

// A test case's command line (the runner's arguments without the program name) and back.
PRAVIK_SCHEDULER_EXPORT QByteArray encodeWorkerRequest(const QStringList &arguments);
PRAVIK_SCHEDULER_EXPORT QStringList decodeWorkerRequest(const QByteArray &payload);

// How a test case in a worker ended: the exit code its runner would have exited with.
PRAVIK_SCHEDULER_EXPORT QByteArray encodeWorkerEnd(int exitCode);
PRAVIK_SCHEDULER_EXPORT bool decodeWorkerEnd(const QByteArray &payload, int *exitCode);

// Collects frames from bytes as they arrive, in pieces of any size.
class PRAVIK_SCHEDULER_EXPORT WorkerFrameReader
{
public:
    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // The next whole frame's payload, if one has arrived.
    bool next(QByteArray *payload);
    // A length over MaxWorkerFrame arrived: nothing after it can be trusted.
    bool isBroken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

// Blocking forms for the worker's side; false at the end of input or on an error.
PRAVIK_SCHEDULER_EXPORT bool readWorkerFrame(int fd, QByteArray *payload);
PRAVIK_SCHEDULER_EXPORT bool writeWorkerFrame(int fd, const QByteArray &payload);

// The worker's status descriptor when this process is a worker its parent started, else -1.
// The variable is taken out of the environment either way, and the descriptor is closed on
// exec, so that no child of this process inherits either.
PRAVIK_SCHEDULER_EXPORT int takeWorkerChannel();

} // namespace Pravik
