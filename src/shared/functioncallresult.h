#pragma once

#include <QString>

#include <utility>

namespace Pravik {

// A value, or the text saying why there is none. The result has failed exactly when the
// error text is not empty; the value is then the type's neutral value.
template<typename T>
class FunctionCallResult
{
public:
    FunctionCallResult(T value)
        : m_value(std::move(value))
    {
    }

    static FunctionCallResult failure(const QString &errorText, T neutralValue = T())
    {
        FunctionCallResult result(std::move(neutralValue));
        result.m_errorText = errorText;
        return result;
    }

    bool failed() const { return !m_errorText.isEmpty(); }
    bool succeeded() const { return m_errorText.isEmpty(); }
    const QString &errorText() const { return m_errorText; }
    const T &value() const { return m_value; }
    T &value() { return m_value; }
    T takeValue() { return std::move(m_value); }

private:
    T m_value;
    QString m_errorText;
};

template<>
class FunctionCallResult<void>
{
public:
    FunctionCallResult() = default;

    static FunctionCallResult failure(const QString &errorText)
    {
        FunctionCallResult result;
        result.m_errorText = errorText;
        return result;
    }

    bool failed() const { return !m_errorText.isEmpty(); }
    bool succeeded() const { return m_errorText.isEmpty(); }
    const QString &errorText() const { return m_errorText; }

private:
    QString m_errorText;
};

} // namespace Pravik
