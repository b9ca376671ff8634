#pragma once

#include "interpreter/applicationcontext.h"
#include "objectmodel/object.h"

#include <QObject>

namespace Pravik {

// The C++ side of a script's AUT object proxy; the script's garbage collector owns it, so
// the object is released when the script no longer refers to it.
class ObjectHandle : public QObject
{
    Q_OBJECT
public:
    explicit ObjectHandle(const SharedPtr<Object> &object)
        : m_object(object)
    {
    }
    const SharedPtr<Object> &object() const { return m_object; }

private:
    SharedPtr<Object> m_object;
};

// The C++ side of a script's application context object.
class ContextHandle : public QObject
{
    Q_OBJECT
public:
    explicit ContextHandle(const SharedPtr<ApplicationContext> &context)
        : m_context(context)
    {
    }
    const SharedPtr<ApplicationContext> &context() const { return m_context; }

private:
    SharedPtr<ApplicationContext> m_context;
};

} // namespace Pravik
