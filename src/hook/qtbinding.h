#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <vector>

namespace Pravik {

// A method of a Qt class that the meta-object system does not list (it is no slot, signal
// or Q_INVOKABLE), made callable from tests all the same. The signature is the method's
// C++ one with Qt meta-type names, "QString itemText(int index)": the hook announces the
// method with it and converts a test's arguments to its types before the call. Header only:
// the hook's toolkit libraries, which link nothing of ours, write tables of their own.
struct QtBinding
{
    // The object (a QObject* in the variant, already known to be of the table's class) or
    // the value the method is called on, which keeps what the call changes in it; an error
    // text set by the call refuses it.
    using Call = std::function<QVariant(QVariant &self, const QVariantList &arguments, QString *error)>;

    const char *signature;
    Call call;
    // Called without an object, as ClassName.method() in a test.
    bool isStatic = false;
};

// The bound methods of one class: a QObject class by its meta-object's class name, or a
// value by the class name tests see it under ("QModelIndex", "QRect", "QListWidgetItem").
struct QtBindingTable
{
    const char *className;
    std::vector<QtBinding> methods;
};

namespace Binding {

inline QVariant object(QObject *object)
{
    return QVariant::fromValue(object);
}

template <typename List>
QVariant objects(const List &list)
{
    QVariantList values;
    for (auto *item : list)
        values.append(object(item));
    return values;
}

// A method of the QObject class T.
template <typename T, typename F>
QtBinding method(const char *signature, F function)
{
    return QtBinding{signature, [function](QVariant &self, const QVariantList &arguments, QString *) -> QVariant {
                         return function(static_cast<T *>(self.value<QObject *>()), arguments);
                     }};
}

// A method of the value type T, which the variant holds as a T.
template <typename T, typename F>
QtBinding valueMethod(const char *signature, F function)
{
    return QtBinding{signature, [function](QVariant &self, const QVariantList &arguments, QString *) -> QVariant {
                         T value = self.value<T>();
                         const QVariant result = function(value, arguments);
                         self = QVariant::fromValue(value);
                         return result;
                     }};
}

// A method of the QObject class T that may refuse: it sets the error text.
template <typename T, typename F>
QtBinding checkedMethod(const char *signature, F function)
{
    return QtBinding{signature, [function](QVariant &self, const QVariantList &arguments, QString *error) -> QVariant {
                         return function(static_cast<T *>(self.value<QObject *>()), arguments, error);
                     }};
}

template <typename F>
QtBinding staticMethod(const char *signature, F function)
{
    return QtBinding{signature,
                     [function](QVariant &, const QVariantList &arguments, QString *) -> QVariant { return function(arguments); },
                     true};
}

} // namespace Binding

} // namespace Pravik
