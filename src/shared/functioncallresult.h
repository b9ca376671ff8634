#pragma once

#include "shared/errorcode.h"

#include <QString>

#include <utility>

namespace Pravik {

// A value, or the kind of failure and the text saying why there is none. The result has
// failed exactly when its code is not ErrorCode::None; the value is then the type's neutral
// value. Callers decide on the code, never on the text.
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
        return failure(ErrorCode::Failed, errorText, std::move(neutralValue));
    }

    static FunctionCallResult failure(ErrorCode code, const QString &errorText, T neutralValue = T())
    {
        FunctionCallResult result(std::move(neutralValue));
        result.m_code = code;
        result.m_errorText = errorText;
        return result;
    }

    // The failure of another result, carried on with its code and text.
    template<typename U>
    static FunctionCallResult failure(const FunctionCallResult<U> &other, T neutralValue = T())
    {
        return failure(other.errorCode(), other.errorText(), std::move(neutralValue));
    }

    bool failed() const { return m_code != ErrorCode::None; }
    bool succeeded() const { return m_code == ErrorCode::None; }
    ErrorCode errorCode() const { return m_code; }
    const QString &errorText() const { return m_errorText; }
    const T &value() const { return m_value; }
    T &value() { return m_value; }
    T takeValue() { return std::move(m_value); }

private:
    T m_value;
    ErrorCode m_code = ErrorCode::None;
    QString m_errorText;
};

template<>
class FunctionCallResult<void>
{
public:
    FunctionCallResult() = default;

    static FunctionCallResult failure(const QString &errorText) { return failure(ErrorCode::Failed, errorText); }

    static FunctionCallResult failure(ErrorCode code, const QString &errorText)
    {
        FunctionCallResult result;
        result.m_code = code;
        result.m_errorText = errorText;
        return result;
    }

    template<typename U>
    static FunctionCallResult failure(const FunctionCallResult<U> &other)
    {
        return failure(other.errorCode(), other.errorText());
    }

    bool failed() const { return m_code != ErrorCode::None; }
    bool succeeded() const { return m_code == ErrorCode::None; }
    ErrorCode errorCode() const { return m_code; }
    const QString &errorText() const { return m_errorText; }

private:
    ErrorCode m_code = ErrorCode::None;
    QString m_errorText;
};

} // namespace Pravik
