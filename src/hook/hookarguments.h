#pragma once

#include "ipc/argumentlist.h"

#include <QString>
#include <QVector>

namespace Pravik {

// Strict readers for the arguments of a request: a value of the wrong type or a missing
// argument is refused with a text naming the request and the position, never guessed at.
class HookArguments
{
public:
    HookArguments(const QString &requestName, const ArgumentList &args)
        : m_name(requestName)
        , m_args(args)
    {
    }

    int count() const { return m_args.size(); }
    // At least n arguments; else false with the error set.
    bool require(int n);
    bool readInt(int index, int *value);
    bool readString(int index, QString *value);
    bool readByteArray(int index, QByteArray *value);
    bool readBool(int index, bool *value);
    bool readDouble(int index, double *value);
    bool readInt64(int index, qint64 *value);
    // Every argument from index on, each an integer (object ids).
    bool readIntsFrom(int index, QVector<int> *values);

    const QString &errorText() const { return m_error; }

private:
    bool fail(int index, const char *what);

    QString m_name;
    const ArgumentList &m_args;
    QString m_error;
};

} // namespace Pravik
