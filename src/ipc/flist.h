#pragma once

#include <QList>

namespace Pravik {

// A QList that reads as a sequence of << appends.
template<typename T>
class FList : public QList<T>
{
public:
    FList() = default;
    FList(std::initializer_list<T> values)
        : QList<T>(values)
    {
    }
    FList(const QList<T> &values)
        : QList<T>(values)
    {
    }

    FList &operator<<(const T &value)
    {
        QList<T>::append(value);
        return *this;
    }
};

} // namespace Pravik
