#pragma once

#include "hook/qtbinding.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

namespace Pravik {

// Every bound method the hook offers, read from the tables once: the widget classes', the
// values', and those of a toolkit library once a class of the toolkit is met. Each gets a
// method id of its own, above every meta-object's method indices, so that "invoke" tells a
// bound method from a meta-method by the id alone.
class QtBindings
{
public:
    static constexpr int FirstMethodId = 1000000;

    struct Method
    {
        int id = -1;
        QString className;
        QString name;
        QString returnType;
        QStringList argumentTypes;
        QStringList argumentNames;
        QVector<int> argumentTypeIds;
        QtBinding binding;

        // "QString itemText(int index)".
        QString signature() const;
    };

    static QtBindings &instance();
    static bool isBoundId(int methodId) { return methodId >= FirstMethodId; }

    // The instance methods bound for exactly this class (its super classes have their own).
    QVector<const Method *> methodsOf(const QString &className);
    // Every static method, of every class.
    QVector<const Method *> staticMethods() const;
    const Method *method(int methodId) const;
    const std::vector<Method> &methods() const { return m_methods; }
    // The tables' faults (a signature that does not parse, a type Qt does not know), one a
    // line; empty when all are sound.
    const QStringList &faults() const { return m_faults; }

    // Calls the method on self (an object or a value) with arguments the test passed, each
    // converted to the declared type first; false with a text when one does not convert or
    // the call refuses.
    static bool call(const Method &method, QVariant &self, const QVector<QVariant> &arguments, QVariant *result,
                     QString *error);

    // What a test reads for a value of a type the tables made (an item handle, a kept
    // index), in place of Qt's debug text of the variant; empty for other values.
    using ValueText = QString (*)(const QVariant &value);
    static void setValueText(int typeId, ValueText text);
    static QString valueText(const QVariant &value);

    // Reads a table in; public for tests.
    void addTables(const std::vector<QtBindingTable> &tables);

private:
    QtBindings();

    std::vector<Method> m_methods;
    QHash<QString, QVector<int>> m_byClass;
    QStringList m_faults;
    bool m_toolkitTablesRead = false;
};

// The value types the tables use that Qt does not register itself ("QTextCursor", the item
// handles); before any table is read.
void registerBoundValueTypes();

// The tables of the hook itself, one function a file.
std::vector<QtBindingTable> widgetBindingTables();
std::vector<QtBindingTable> itemViewBindingTables();
std::vector<QtBindingTable> valueBindingTables();

} // namespace Pravik
