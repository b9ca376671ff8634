#pragma once

#include "runner/runner.h"

namespace Pravik {

// Holds the object models for one scope: an application that goes meanwhile keeps its
// model until the scope ends.
class RemoteObjectModelHolder
{
public:
    RemoteObjectModelHolder()
        : m_runner(Runner::self())
        , m_held(m_runner && m_runner->remoteModel().hold())
    {
    }
    ~RemoteObjectModelHolder()
    {
        if (m_held && Runner::self() == m_runner)
            m_runner->remoteModel().release();
    }
    RemoteObjectModelHolder(const RemoteObjectModelHolder &) = delete;
    RemoteObjectModelHolder &operator=(const RemoteObjectModelHolder &) = delete;

private:
    Runner *m_runner;
    bool m_held;
};

} // namespace Pravik
