/*
 * Holds the ordered argument values of one message as a QVariantList. The class offers list-style
 * access, appending through operator<< and push_back, and prepending through push_front.
 * toVariantList hands the same list back for encoding.
 */
#pragma once

#include "ipc/flist.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace Pravik {

// The ordered values one message carries.
class ArgumentList
{
public:
    ArgumentList() = default;
    ArgumentList(const FList<QVariant> &values)
        : m_values(values)
    {
    }
    ArgumentList(const QVariantList &values)
        : m_values(values)
    {
    }
    ArgumentList(std::initializer_list<QVariant> values)
        : m_values(values)
    {
    }
    static ArgumentList fromVariantList(const QVariantList &values);

    // Returns the list itself so that values chain: list << a << b appends a, then b.
    ArgumentList &operator<<(const QVariant &value)
    {
        m_values.append(value);
        return *this;
    }

    // at() and both forms of operator[] index the underlying QList, so the index must lie in
    // 0..size()-1; the non-const operator[] returns a reference that changes the stored value.
    const QVariant &at(int index) const { return m_values.at(index); }
    QVariant &operator[](int index) { return m_values[index]; }
    const QVariant &operator[](int index) const { return m_values.at(index); }
    const QVariant &first() const { return m_values.first(); }
    const QVariant &last() const { return m_values.last(); }
    int size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void push_front(const QVariant &value) { m_values.prepend(value); }
    void push_back(const QVariant &value) { m_values.append(value); }
    // removeFirst on an empty QList is not allowed, so check isEmpty first.
    void pop_front() { m_values.removeFirst(); }

    const QVariantList &toVariantList() const { return m_values; }
    // For traces: the values in brackets, strings quoted.
    QString toString() const;

    // Two lists are equal when their sizes match and each QVariant equals its counterpart in
    // order.
    bool operator==(const ArgumentList &other) const { return m_values == other.m_values; }
    bool operator!=(const ArgumentList &other) const { return m_values != other.m_values; }

private:
    QVariantList m_values;
};

} // namespace Pravik
