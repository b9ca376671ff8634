/*
 * Holds the global input functions as a list of forms and turns a call on one into prepared input.
 * The constructor adds every form in a fixed order, so a form's index in m_forms is its method id.
 * methodRecords announces the forms in that order, and prepare takes an id back, resolves each
 * argument id through ObjectAccess, checks and converts the value against the form's kinds, and
 * hands the values to the form's lambda, which calls InputActions. Reordering or inserting add
 * calls changes the ids that earlier announced records stand for.
 */
#include "hook/globalclass.h"

#include "hook/hookcontext.h"
#include "hook/objectaccess.h"
#include "hook/valueconversion.h"
#include "objectmodel/method.h"
#include "objectmodel/recordformat.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace Pravik {

namespace {

using Kind = GlobalClass::ArgumentKind;
using Values = QVector<QVariant>;

// Reads the value without checking it: prepare has already rejected any Object argument that is
// not a non-null QObject*, so the lambdas can rely on it.
QObject *objectAt(const Values &values, int index)
{
    return values.at(index).value<QObject *>();
}

int intAt(const Values &values, int index)
{
    return values.at(index).toInt();
}

// Reads two neighbouring values as one point: pointAt(v, 1) takes x from v[1] and y from v[2].
QPoint pointAt(const Values &values, int index)
{
    return QPoint(intAt(values, index), intAt(values, index + 1));
}

// The argument type written into a method record; the empty text after the switch is reached only
// for a value outside the three kinds.
QString typeName(Kind kind)
{
    switch (kind) {
    case Kind::Object:
        return QStringLiteral("QObject*");
    case Kind::Int:
        return QStringLiteral("int");
    case Kind::String:
        return QStringLiteral("QString");
    }
    return QString();
}

using MouseFunction = PreparedInput (*)(QObject *, std::optional<QPoint>, int, int);

} // namespace

// The argument name lists are shared by many forms, and each one's length must match its kinds,
// because methodRecords and the error texts index both with the same position.
GlobalClass::GlobalClass()
{
    const QStringList object{QStringLiteral("object")};
    const QStringList at{QStringLiteral("object"), QStringLiteral("x"), QStringLiteral("y")};
    const QStringList full{QStringLiteral("object"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("modifiers"),
                           QStringLiteral("button")};
    const struct
    {
        const char *name;
        MouseFunction function;
    } mouseFunctions[] = {
        {"mouseClick", &InputActions::mouseClick},
        {"doubleClick", &InputActions::doubleClick},
        {"mousePress", &InputActions::mousePress},
        {"mouseRelease", &InputActions::mouseRelease},
    };
    // Each mouse function gets three forms, added in the order 1, 3, 5 arguments, so the ids run
    // mouseClick 0–2, doubleClick 3–5, mousePress 6–8, mouseRelease 9–11, and clickButton then
    // gets 12.
    for (const auto &mouse : mouseFunctions) {
        // The function pointer is copied into a local so the lambdas capture it by value; the
        // table it comes from ends with the constructor.
        const MouseFunction function = mouse.function;
        const QString name = QString::fromLatin1(mouse.name);
        // The shorter forms pass no modifiers and the left button; std::nullopt leaves the
        // position for InputActions to choose.
        add(name, {Kind::Object}, object,
            [function](const Values &v) { return function(objectAt(v, 0), std::nullopt, Qt::NoModifier, Qt::LeftButton); });
        add(name, {Kind::Object, Kind::Int, Kind::Int}, at,
            [function](const Values &v) { return function(objectAt(v, 0), pointAt(v, 1), Qt::NoModifier, Qt::LeftButton); });
        add(name, {Kind::Object, Kind::Int, Kind::Int, Kind::Int, Kind::Int}, full, [function](const Values &v) {
            return function(objectAt(v, 0), pointAt(v, 1), intAt(v, 3), intAt(v, 4));
        });
    }
    add(QStringLiteral("clickButton"), {Kind::Object}, object,
        [](const Values &v) { return InputActions::clickButton(objectAt(v, 0)); });
    add(QStringLiteral("type"), {Kind::Object, Kind::String}, {QStringLiteral("object"), QStringLiteral("text")},
        [](const Values &v) { return InputActions::type(objectAt(v, 0), v.at(1).toString()); });
    add(QStringLiteral("keyPress"), {Kind::Object, Kind::String}, {QStringLiteral("object"), QStringLiteral("key")},
        [](const Values &v) { return InputActions::keyPress(objectAt(v, 0), v.at(1).toString()); });
    add(QStringLiteral("mouseDrag"), {Kind::Object, Kind::Int, Kind::Int, Kind::Int, Kind::Int},
        {QStringLiteral("object"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("dx"), QStringLiteral("dy")},
        [](const Values &v) {
            return InputActions::mouseDrag(objectAt(v, 0), pointAt(v, 1), intAt(v, 3), intAt(v, 4), Qt::NoModifier, Qt::LeftButton);
        });
    add(QStringLiteral("mouseDrag"), {Kind::Object, Kind::Int, Kind::Int, Kind::Int, Kind::Int, Kind::Int, Kind::Int},
        {QStringLiteral("object"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("dx"), QStringLiteral("dy"),
         QStringLiteral("modifiers"), QStringLiteral("button")},
        [](const Values &v) {
            return InputActions::mouseDrag(objectAt(v, 0), pointAt(v, 1), intAt(v, 3), intAt(v, 4), intAt(v, 5), intAt(v, 6));
        });
    // The one-step form scrolls vertically only: dx is 0 and no modifiers are held.
    add(QStringLiteral("scroll"), {Kind::Object, Kind::Int}, {QStringLiteral("object"), QStringLiteral("steps")},
        [](const Values &v) { return InputActions::scroll(objectAt(v, 0), 0, intAt(v, 1), Qt::NoModifier); });
    add(QStringLiteral("scroll"), {Kind::Object, Kind::Int, Kind::Int, Kind::Int},
        {QStringLiteral("object"), QStringLiteral("dx"), QStringLiteral("dy"), QStringLiteral("modifiers")},
        [](const Values &v) { return InputActions::scroll(objectAt(v, 0), intAt(v, 1), intAt(v, 2), intAt(v, 3)); });
    add(QStringLiteral("clickItem"), {Kind::Object, Kind::String}, {QStringLiteral("object"), QStringLiteral("item")},
        [](const Values &v) {
            return InputActions::clickItem(objectAt(v, 0), v.at(1).toString(), std::nullopt, Qt::NoModifier, Qt::LeftButton);
        });
    // Argument positions here are object 0, item 1, x 2, y 3, modifiers 4, button 5, which is why
    // the point starts at 2 and the rest are read from 4 and 5.
    add(QStringLiteral("clickItem"), {Kind::Object, Kind::String, Kind::Int, Kind::Int, Kind::Int, Kind::Int},
        {QStringLiteral("object"), QStringLiteral("item"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("modifiers"),
         QStringLiteral("button")},
        [](const Values &v) {
            return InputActions::clickItem(objectAt(v, 0), v.at(1).toString(), pointAt(v, 2), intAt(v, 4), intAt(v, 5));
        });
    add(QStringLiteral("clickTab"), {Kind::Object, Kind::String}, {QStringLiteral("object"), QStringLiteral("tab")},
        [](const Values &v) { return InputActions::clickTab(objectAt(v, 0), v.at(1).toString()); });
    add(QStringLiteral("activateItem"), {Kind::Object, Kind::String}, {QStringLiteral("object"), QStringLiteral("item")},
        [](const Values &v) { return InputActions::activateItem(objectAt(v, 0), v.at(1).toString()); });
    add(QStringLiteral("closeWindow"), {Kind::Object}, object,
        [](const Values &v) { return InputActions::closeWindow(objectAt(v, 0)); });
}

// Appending is what fixes the id: a form's id is the number of forms added before it.
void GlobalClass::add(const QString &name, const QVector<ArgumentKind> &kinds, const QStringList &argumentNames,
                      std::function<PreparedInput(const QVector<QVariant> &)> prepare)
{
    m_forms.append(Form{name, kinds, argumentNames, std::move(prepare)});
}

// Each form becomes a temporary Method with no parent and its index as id; writing a one-element
// vector makes every record describe exactly one method, and the unique_ptr destroys the Method
// once its record is written.
QVector<QByteArray> GlobalClass::methodRecords() const
{
    QVector<QByteArray> records;
    for (int id = 0; id < m_forms.size(); ++id) {
        const Form &f = m_forms.at(id);
        auto method = std::make_unique<Method>(nullptr, id, f.name, 0);
        // Every global function answers nothing to the script; its effect is the input it sends.
        method->setReturnType(QStringLiteral("void"));
        for (int i = 0; i < f.kinds.size(); ++i)
            method->addArgument(typeName(f.kinds.at(i)), f.argumentNames.at(i));
        std::vector<const Method *> one{method.get()};
        records.append(writeRecords(one));
    }
    return records;
}

PreparedInput GlobalClass::prepare(HookContext &context, int methodId, const QVector<int> &argumentIds) const
{
    // The range check comes before m_forms.at, which must not be given an id the runner invented.
    if (methodId < 0 || methodId >= m_forms.size())
        return PreparedInput::failure(QStringLiteral("The application has no global function with id %1").arg(methodId));
    const Form &f = m_forms.at(methodId);
    // Forms that share a name differ only in argument count and have different ids, so the count
    // must match this form exactly, e.g. mouseClick with id 1 needs 3 arguments.
    if (argumentIds.size() != f.kinds.size())
        return PreparedInput::failure(
            QStringLiteral("%1 takes %2 arguments, %3 given").arg(f.name).arg(f.kinds.size()).arg(argumentIds.size()));
    Values values;
    for (int i = 0; i < argumentIds.size(); ++i) {
        QVariant raw;
        QString error;
        // Argument numbers in the messages are one-based: a failure for i = 0 reads "argument 1
        // (object)".
        if (!ObjectAccess::argumentValue(context, argumentIds.at(i), &raw, &error))
            return PreparedInput::failure(QStringLiteral("%1: argument %2 (%3): %4").arg(f.name).arg(i + 1).arg(f.argumentNames.at(i), error));
        const Kind kind = f.kinds.at(i);
        if (kind == Kind::Object) {
            // Object arguments must already hold a QObject* and must not be null; any other value
            // is refused instead of converted.
            if (raw.userType() != QMetaType::QObjectStar)
                return PreparedInput::failure(QStringLiteral("%1: argument %2 (%3) must be an application object, not %4")
                                                  .arg(f.name)
                                                  .arg(i + 1)
                                                  .arg(f.argumentNames.at(i), raw.toString()));
            if (!raw.value<QObject *>())
                return PreparedInput::failure(QStringLiteral("%1: argument %2 (%3) is null").arg(f.name).arg(i + 1).arg(f.argumentNames.at(i)));
            values.append(raw);
            continue;
        }
        // Int and String kinds go through convertForType with the matching meta type; an object
        // given for them is refused first, whatever convertForType would make of it.
        const int type = kind == Kind::Int ? int(QMetaType::Int) : int(QMetaType::QString);
        QVariant converted;
        if (raw.userType() == QMetaType::QObjectStar || !convertForType(raw, type, &converted))
            return PreparedInput::failure(QStringLiteral("%1: argument %2 (%3) must be %4")
                                              .arg(f.name)
                                              .arg(i + 1)
                                              .arg(f.argumentNames.at(i), kind == Kind::Int ? QStringLiteral("a number")
                                                                                            : QStringLiteral("a text")));
        values.append(converted);
    }
    // A failure from InputActions is passed on with the function's name in front, as "clickTab: "
    // followed by its text.
    PreparedInput prepared = f.prepare(values);
    if (prepared.failed())
        return PreparedInput::failure(QStringLiteral("%1: %2").arg(f.name, prepared.errorText()));
    return prepared;
}

} // namespace Pravik
