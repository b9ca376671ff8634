#pragma once

#include <QByteArray>

// Sets or unsets an environment variable for the lifetime of the object and then puts the
// old state back, so that tests cannot leak environment into each other.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const QByteArray &name, const QByteArray &value)
        : ScopedEnvironment(name)
    {
        qputenv(name.constData(), value);
    }
    // Unsets the variable.
    explicit ScopedEnvironment(const QByteArray &name)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name.constData()))
        , m_oldValue(qgetenv(name.constData()))
    {
        qunsetenv(name.constData());
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name.constData(), m_oldValue);
        else
            qunsetenv(m_name.constData());
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_oldValue;
};
