#pragma once

#include "runner/remoteinspector.h"
#include "runner/remoteobjectmodel.h"

namespace Pravik {

// Holds the object models for one scope: an application that goes meanwhile keeps its
// model until the scope ends. Classes and proxies outlive their model, so the holder reaches
// it through the installed inspector; an inspector that went within the scope took its holds
// along.
class RemoteObjectModelHolder
{
public:
    RemoteObjectModelHolder()
        : m_inspector(RemoteInspector::self())
        , m_held(m_inspector && m_inspector->model().hold())
    {
    }
    ~RemoteObjectModelHolder()
    {
        if (m_held && RemoteInspector::self() == m_inspector)
            m_inspector->model().release();
    }
    RemoteObjectModelHolder(const RemoteObjectModelHolder &) = delete;
    RemoteObjectModelHolder &operator=(const RemoteObjectModelHolder &) = delete;

private:
    RemoteInspector *m_inspector;
    bool m_held;
};

} // namespace Pravik
