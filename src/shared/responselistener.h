/*
 * Declares the callback interface for asynchronous results: implementers override response(), and
 * callers report through success() or error(), which wrap a value or an error text into a
 * FunctionCallResult; the void specialization has no value to pass.
 */
#pragma once

#include "shared/functioncallresult.h"

namespace Pravik {

// Receives the answer to an asynchronous request, once.
template<typename T>
class ResponseListener
{
public:
    virtual ~ResponseListener() = default;
    virtual void response(FunctionCallResult<T> result) = 0;

    void success(T value) { response(FunctionCallResult<T>(std::move(value))); }
    void error(const QString &errorText) { response(FunctionCallResult<T>::failure(errorText)); }
};

template<>
class ResponseListener<void>
{
public:
    virtual ~ResponseListener() = default;
    virtual void response(FunctionCallResult<void> result) = 0;

    void success() { response(FunctionCallResult<void>()); }
    void error(const QString &errorText) { response(FunctionCallResult<void>::failure(errorText)); }
};

} // namespace Pravik
