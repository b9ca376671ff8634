/*
 * Gathers bound-method tables into one list of methods with ids, and calls those methods with
 * converted arguments. The constructor registers value types and then reads the hook's own tables.
 * methodsOf reads a toolkit's tables on the first class name starting with "QQuick". addTables
 * parses each signature and resolves its argument types, recording a fault in place of the method
 * when either fails. An accepted method's id is FirstMethodId plus its index in m_methods, which
 * method() reverses by subtraction. call checks the argument count, converts each argument, runs
 * the binding and turns a refusal into an error.
 */
#include "hook/qtbindings.h"

#include "hook/toolkitsupport.h"
#include "hook/valueconversion.h"
#include "hook/qtcompat.h"

#include <QMetaType>

namespace Pravik {

namespace {

// "QString itemText(int index)" into its parts; false for anything else.
bool parseSignature(const QString &signature, QtBindings::Method *method)
{
    const int open = signature.indexOf(QLatin1Char('('));
    const int close = signature.lastIndexOf(QLatin1Char(')'));
    // ')' must be the last character, so text after the argument list fails.
    if (open < 0 || close < open || close != signature.size() - 1)
        return false;
    const QString head = signature.left(open).trimmed();
    // The name starts after the last space or '*'. For "QObject* window", ' ' is at 8 and '*' at
    // 7, so the name is "window" and the return type "QObject*". A head with neither character
    // gives an empty return type, which fails.
    const int nameStart = qMax(head.lastIndexOf(QLatin1Char(' ')), head.lastIndexOf(QLatin1Char('*'))) + 1;
    method->name = head.mid(nameStart);
    method->returnType = head.left(nameStart).trimmed();
    if (method->name.isEmpty() || method->returnType.isEmpty())
        return false;
    const QString list = signature.mid(open + 1, close - open - 1).trimmed();
    // Empty parentheses mean a method without arguments.
    if (list.isEmpty())
        return true;
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString argument = part.trimmed();
        // This uses the same split as the name. "int index" gives "int" and "index", but a bare
        // "int" leaves the type empty and fails.
        const int split = qMax(argument.lastIndexOf(QLatin1Char(' ')), argument.lastIndexOf(QLatin1Char('*'))) + 1;
        const QString type = argument.left(split).trimmed();
        const QString name = argument.mid(split);
        if (type.isEmpty() || name.isEmpty())
            return false;
        method->argumentTypes.append(type);
        method->argumentNames.append(name);
    }
    return true;
}

QHash<int, QtBindings::ValueText> &valueTexts()
{
    // One table shared by every caller, filled through setValueText.
    static QHash<int, QtBindings::ValueText> s_texts;
    return s_texts;
}

} // namespace

void QtBindings::setValueText(int typeId, ValueText text)
{
    valueTexts().insert(typeId, text);
}

QString QtBindings::valueText(const QVariant &value)
{
    const ValueText text = valueTexts().value(value.userType());
    // A type without a registered function gives empty text.
    return text ? text(value) : QString();
}

QString QtBindings::Method::signature() const
{
    // Rebuilt from the parsed parts, joined with ", ", so the text can differ in spacing from the
    // table's.
    QStringList arguments;
    for (int i = 0; i < argumentTypes.size(); ++i)
        arguments.append(argumentTypes.at(i) + QLatin1Char(' ') + argumentNames.at(i));
    return QStringLiteral("%1 %2(%3)").arg(returnType, name, arguments.join(QLatin1String(", ")));
}

QtBindings::QtBindings()
{
    // Value types come first, so that typeId resolves their names while the tables are read.
    registerBoundValueTypes();
    addTables(widgetBindingTables());
    addTables(itemViewBindingTables());
    addTables(valueBindingTables());
}

QtBindings &QtBindings::instance()
{
    static QtBindings s_instance;
    return s_instance;
}

void QtBindings::addTables(const std::vector<QtBindingTable> &tables)
{
    for (const QtBindingTable &table : tables) {
        for (const QtBinding &binding : table.methods) {
            Method method;
            method.className = QString::fromLatin1(table.className);
            method.binding = binding;
            const QString signature = QString::fromLatin1(binding.signature);
            if (!parseSignature(signature, &method)) {
                m_faults.append(QStringLiteral("%1: the signature '%2' does not parse").arg(method.className, signature));
                continue;
            }
            bool known = true;
            // The loop goes on after an unknown type, so every unknown type of a method is listed.
            for (const QString &type : qAsConst(method.argumentTypes)) {
                const int id = QtCompat::typeId(type.toLatin1().constData());
                if (id == QMetaType::UnknownType) {
                    m_faults.append(QStringLiteral("%1::%2: the argument type %3 is unknown to Qt")
                                        .arg(method.className, method.name, type));
                    known = false;
                }
                method.argumentTypeIds.append(id);
            }
            if (!known)
                continue;
            // Rejected methods take no id, so ids stay dense. The first accepted method is
            // 1000000, the next 1000001.
            method.id = FirstMethodId + int(m_methods.size());
            // Keyed by exact class name, with no inheritance.
            m_byClass[method.className].append(method.id);
            m_methods.push_back(std::move(method));
        }
    }
}

QVector<const QtBindings::Method *> QtBindings::methodsOf(const QString &className)
{
    // A toolkit's tables come with its library, which only an application that uses the
    // toolkit loads; its classes are the first sign of that.
    if (!m_toolkitTablesRead && className.startsWith(QLatin1String("QQuick"))) {
        // The flag is set first, so the toolkit tables are read at most once, even if they bring
        // nothing.
        m_toolkitTablesRead = true;
        addTables(ToolkitSupport::toolkitBindings());
    }
    QVector<const Method *> found;
    for (int id : m_byClass.value(className)) {
        const Method *bound = method(id);
        // Static methods sit under their class too, but only staticMethods returns them.
        if (!bound->binding.isStatic)
            found.append(bound);
    }
    return found;
}

QVector<const QtBindings::Method *> QtBindings::staticMethods() const
{
    QVector<const Method *> found;
    for (const Method &bound : m_methods) {
        if (bound.binding.isStatic)
            found.append(&bound);
    }
    return found;
}

const QtBindings::Method *QtBindings::method(int methodId) const
{
    // For example, 1000002 gives index 2, while a meta-method index below FirstMethodId gives a
    // negative index and null.
    const int index = methodId - FirstMethodId;
    return index >= 0 && index < int(m_methods.size()) ? &m_methods[size_t(index)] : nullptr;
}

bool QtBindings::call(const Method &method, QVariant &self, const QVector<QVariant> &arguments, QVariant *result,
                      QString *error)
{
    // Counts must match exactly, since there are no default arguments.
    if (arguments.size() != method.argumentTypeIds.size()) {
        *error = QStringLiteral("%1 takes %2 arguments, %3 given")
                     .arg(method.signature())
                     .arg(method.argumentTypeIds.size())
                     .arg(arguments.size());
        return false;
    }
    QVariantList converted;
    for (int i = 0; i < arguments.size(); ++i) {
        QVariant value;
        // Argument numbers in the message start at 1.
        if (!convertForType(arguments.at(i), method.argumentTypeIds.at(i), &value)) {
            *error = QStringLiteral("%1: argument %2 (%3) cannot be converted to %4")
                         .arg(method.signature())
                         .arg(i + 1)
                         .arg(method.argumentNames.at(i), method.argumentTypes.at(i));
            return false;
        }
        converted.append(value);
    }
    QString refusal;
    *result = method.binding.call(self, converted, &refusal);
    if (!refusal.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(method.signature(), refusal);
        return false;
    }
    return true;
}

} // namespace Pravik
