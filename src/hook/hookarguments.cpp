/*
 * Reads typed values from a request's argument list by position. Each reader returns false on a
 * missing or mistyped value and sets an error text naming the request and the 1-based position.
 * The integer readers accept any built-in integer meta type and check it against the range of the
 * target type.
 */
#include "hook/hookarguments.h"

#include <QVariant>

#include <limits>

namespace Pravik {

namespace {

// Only real integer types pass; a double, string or bool holding a whole number is still refused
// by the integer readers.
bool isIntegral(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace

bool HookArguments::fail(int index, const char *what)
{
    // Positions are shown 1-based: index 0 reads as "argument 1".
    m_error = QStringLiteral("%1: argument %2 is not %3").arg(m_name).arg(index + 1).arg(QLatin1String(what));
    return false;
}

bool HookArguments::require(int n)
{
    if (m_args.size() >= n)
        return true;
    // e.g. require(3) on one argument yields "name: expected 3 arguments, got 1".
    m_error = QStringLiteral("%1: expected %2 arguments, got %3").arg(m_name).arg(n).arg(m_args.size());
    return false;
}

bool HookArguments::readInt(int index, int *value)
{
    if (index >= m_args.size() || !isIntegral(m_args.at(index)))
        return fail(index, "an integer");
    bool ok = false;
    const qlonglong wide = m_args.at(index).toLongLong(&ok);
    // Unsigned values are read as unsigned so that anything above INT_MAX is caught directly, e.g.
    // uint 4294967295 is refused as out of range.
    if (m_args.at(index).userType() == QMetaType::UInt || m_args.at(index).userType() == QMetaType::ULongLong) {
        // Object ids travel as uint in some requests; they still fit an int.
        const qulonglong unsignedValue = m_args.at(index).toULongLong(&ok);
        if (!ok || unsignedValue > qulonglong(std::numeric_limits<int>::max()))
            return fail(index, "an integer in range");
        *value = int(unsignedValue);
        return true;
    }
    // e.g. a qlonglong of 3000000000 exceeds INT_MAX and is refused instead of being truncated.
    if (!ok || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return fail(index, "an integer in range");
    *value = int(wide);
    return true;
}

bool HookArguments::readInt64(int index, qint64 *value)
{
    if (index >= m_args.size() || !isIntegral(m_args.at(index)))
        return fail(index, "an integer");
    bool ok = false;
    *value = m_args.at(index).toLongLong(&ok);
    // Short-circuits: returns true when the conversion worked; otherwise fail sets the error and
    // returns false.
    return ok || fail(index, "a 64-bit integer");
}

bool HookArguments::readString(int index, QString *value)
{
    if (index >= m_args.size() || m_args.at(index).userType() != QMetaType::QString)
        return fail(index, "a string");
    *value = m_args.at(index).toString();
    return true;
}

bool HookArguments::readByteArray(int index, QByteArray *value)
{
    if (index >= m_args.size() || m_args.at(index).userType() != QMetaType::QByteArray)
        return fail(index, "a byte array");
    *value = m_args.at(index).toByteArray();
    return true;
}

bool HookArguments::readBool(int index, bool *value)
{
    if (index >= m_args.size())
        return fail(index, "a boolean");
    const QVariant &v = m_args.at(index);
    // Integers are accepted as booleans, with zero read as false and any other value as true.
    if (v.userType() == QMetaType::Bool || isIntegral(v)) {
        *value = v.toBool();
        return true;
    }
    return fail(index, "a boolean");
}

bool HookArguments::readDouble(int index, double *value)
{
    if (index >= m_args.size())
        return fail(index, "a number");
    const QVariant &v = m_args.at(index);
    // Integers widen to double; 64-bit values beyond 2^53 can lose precision.
    if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float || isIntegral(v)) {
        *value = v.toDouble();
        return true;
    }
    return fail(index, "a number");
}

bool HookArguments::readIntsFrom(int index, QVector<int> *values)
{
    // On failure the vector keeps the integers read before the bad one; an index at or past the
    // end gives an empty vector and true.
    values->clear();
    for (int i = index; i < m_args.size(); ++i) {
        int v = 0;
        if (!readInt(i, &v))
            return false;
        values->append(v);
    }
    return true;
}

} // namespace Pravik
