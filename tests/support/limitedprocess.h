#pragma once

#include <QProcess>

#include <sys/resource.h>

namespace Pravik::Testing {

// A process whose file size limit is lowered in the child before it runs: no file it or its
// children write can grow past the limit, and a write beyond it fails with EFBIG, as a write
// to a full disk fails with ENOSPC, whoever runs the test (root included).
class LimitedProcess : public QProcess
{
public:
    void setFileSizeLimit(rlim_t bytes) { m_limit = bytes; }

protected:
    void setupChildProcess() override
    {
        if (m_limit == 0)
            return;
        struct rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = m_limit;
        setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    rlim_t m_limit = 0;
};

} // namespace Pravik::Testing
