/*
 * Implements the base object handle. Each by-name operation first checks through checkUsable that
 * the object can still be used, then finds the member in its Class and hands the work to that
 * Class; a failure becomes the Inspector's last error and the method returns a neutral value. A
 * method call narrows its overloads twice, first by argument count and then by whether each
 * argument's class fits the parameter type, before one is called. The navigation and conversion
 * virtuals answer neutral values here or read and write the stored QVariant. One never-deleted
 * class marks zombies, so isZombie is a pointer comparison.
 */
#include "objectmodel/object.h"

#include "objectmodel/class.h"
#include "objectmodel/inspector.h"
#include "objectmodel/method.h"
#include "objectmodel/property.h"

namespace Pravik {

namespace {

// Objects live on in scripts after the model that made them has gone, so they reach the
// process's object model rather than hold on to one.
void setLastError(const QString &message, ErrorCode code = ErrorCode::Failed)
{
    // The message goes to the process-wide inspector, so a caller that gets a null or false back
    // reads the reason there.
    Inspector::self()->setLastError(code, message);
}

// Whether argument fits a parameter of the given type: same class, a subclass, or a
// type that is no class of the model and has the argument's class name.
bool fits(const SharedPtr<Object> &argument, const TypeRef &type)
{
    // A null argument, or one without a class, fits any parameter, so it never rules a candidate
    // out.
    if (!argument || !argument->objectClass())
        return true;
    // When the parameter type was resolved to a model class, the subclass relation alone decides.
    if (type.cls)
        return argument->objectClass()->inherits(type.cls);
    QString typeName = type.name;
    // Strips the declared type text to a bare class name: "const QWidget *" becomes "QWidget *",
    // then "QWidget ", and after trimming "QWidget", which is matched by name.
    typeName.remove(QLatin1String("const ")).remove(QLatin1Char('*')).remove(QLatin1Char('&'));
    return argument->objectClass()->inherits(typeName.trimmed());
}

} // namespace

Object::Object(Class *cls, qint32 id, const QVariant &value)
    : m_class(cls)
    , m_id(id)
    , m_value(value)
{
}

Object::~Object() = default;

QString Object::className() const
{
    // The name the application knows the class by, namespace and all: what finds it again.
    return m_class ? m_class->qualifiedName() : QString();
}

void Object::invalidate()
{
    // Only the flag is set; class, id and value are kept, so toDebugString can still describe the
    // object.
    m_invalidated = true;
}

bool Object::isZombie() const
{
    // All zombies share the one dead class, so an identity comparison is enough; an object with a
    // null class is not a zombie.
    return m_class == registerClassOfTheDead();
}

bool Object::checkUsable(const QString &operation) const
{
    // Zombie is tested first, so an object that is both gets the zombie message.
    if (isZombie()) {
        setLastError(QStringLiteral("Cannot %1: the object no longer exists").arg(operation));
        return false;
    }
    if (m_invalidated) {
        setLastError(QStringLiteral("Cannot %1: the %2 object (id %3) belongs to an application that has gone")
                         .arg(operation, className())
                         .arg(m_id));
        return false;
    }
    return true;
}

SharedPtr<Object> Object::property(const QString &name)
{
    if (!checkUsable(QStringLiteral("read property %1").arg(name)))
        return nullptr;
    // A class-less object finds no property and reports an empty class name in the error.
    Property *found = m_class ? m_class->findProperty(name) : nullptr;
    if (!found) {
        setLastError(QStringLiteral("Class '%1' has no property '%2'").arg(className(), name));
        return nullptr;
    }
    return m_class->getProperty(*found, this);
}

bool Object::setProperty(const QString &name, const SharedPtr<Object> &value)
{
    if (!checkUsable(QStringLiteral("write property %1").arg(name)))
        return false;
    Property *found = m_class ? m_class->findProperty(name) : nullptr;
    if (!found) {
        setLastError(QStringLiteral("Class '%1' has no property '%2'").arg(className(), name));
        return false;
    }
    return m_class->setProperty(this, value, *found);
}

SharedPtr<Object> Object::invoke(const QString &methodName, const ObjectList &arguments)
{
    if (!checkUsable(QStringLiteral("call %1").arg(methodName)))
        return nullptr;
    // First pass: only overloads whose parameter count equals the number of arguments.
    QVector<Method *> candidates;
    if (m_class) {
        for (Method *method : m_class->findMethods(methodName)) {
            if (method->arguments().size() == arguments.size())
                candidates.append(method);
        }
    }
    if (candidates.isEmpty()) {
        setLastError(QStringLiteral("Class '%1' has no method '%2' taking %3 arguments")
                         .arg(className(), methodName)
                         .arg(arguments.size()));
        return nullptr;
    }
    QVector<Method *> fitting;
    // Second pass: a candidate stays only if every argument fits the parameter at the same index;
    // the inner loop stops at the first misfit.
    for (Method *method : qAsConst(candidates)) {
        bool allFit = true;
        for (int i = 0; i < arguments.size() && allFit; ++i)
            allFit = fits(arguments.at(i), method->arguments().at(i).type);
        if (allFit)
            fitting.append(method);
    }
    // A subclass's override comes first in the walk; only overloads side by side are ambiguous.
    if (fitting.size() > 1 && fitting.at(0)->owner() == fitting.at(1)->owner()) {
        QStringList signatures;
        for (Method *method : qAsConst(fitting))
            signatures << method->toString();
        setLastError(QStringLiteral("Ambiguous call of %1::%2: candidates are %3")
                         .arg(className(), methodName, signatures.join(QLatin1String("; "))));
        return nullptr;
    }
    // Reached when overloads of the right count exist but none accepts the argument classes, hence
    // TypeError rather than the default code.
    if (fitting.isEmpty()) {
        setLastError(QStringLiteral("No method %1::%2 accepts these arguments").arg(className(), methodName),
                     ErrorCode::TypeError);
        return nullptr;
    }
    return m_class->invoke(*fitting.first(), this, arguments);
}

// The navigation defaults describe a plain value: no children, no parent and no name, and they set
// no error.
int Object::numObjects() const
{
    return 0;
}

SharedPtr<Object> Object::objectByIndex(int) const
{
    return nullptr;
}

SharedPtr<Object> Object::objectByName(const QString &) const
{
    return nullptr;
}

ObjectList Object::children() const
{
    return ObjectList();
}

SharedPtr<Object> Object::parent() const
{
    return nullptr;
}

QString Object::name() const
{
    return QString();
}

QString Object::qualifiedName() const
{
    return name();
}

QString Object::toDebugString() const
{
    // Gives, for a class-less object with id -1 and no value, "Object(id -1)"; there is no
    // usability check, so dead objects are described too.
    QString text = QStringLiteral("%1(id %2").arg(className().isEmpty() ? QStringLiteral("Object") : className()).arg(m_id);
    if (m_value.isValid())
        text += QStringLiteral(", value %1").arg(m_value.toString());
    if (m_invalidated)
        text += QLatin1String(", invalidated");
    return text + QLatin1Char(')');
}

QString Object::toString() const
{
    // Reads use isUsable, not checkUsable, so an unusable object returns the neutral value without
    // touching the last error.
    return isUsable() ? m_value.toString() : QString();
}

int Object::toInteger() const
{
    return isUsable() ? m_value.toInt() : 0;
}

qint64 Object::toInt64() const
{
    return isUsable() ? m_value.toLongLong() : 0;
}

double Object::toDouble() const
{
    return isUsable() ? m_value.toDouble() : 0.0;
}

bool Object::toBoolean() const
{
    return isUsable() && m_value.toBool();
}

void Object::fromString(const QString &value)
{
    // Writes do call checkUsable, so a refused write leaves a last error; an accepted one replaces
    // the QVariant, type included.
    if (checkUsable(QStringLiteral("assign a string")))
        m_value = value;
}

void Object::fromInteger(int value)
{
    if (checkUsable(QStringLiteral("assign an integer")))
        m_value = value;
}

void Object::fromInt64(qint64 value)
{
    if (checkUsable(QStringLiteral("assign an integer")))
        m_value = value;
}

void Object::fromDouble(double value)
{
    if (checkUsable(QStringLiteral("assign a number")))
        m_value = value;
}

void Object::fromBoolean(bool value)
{
    if (checkUsable(QStringLiteral("assign a boolean")))
        m_value = value;
}

ObjectAttribute Object::attribute() const
{
    // An invalidated object that holds 5 gets Primitive|Null, 0x18, and empty text, because
    // toString answers empty once unusable.
    quint32 flags = 0;
    if (m_value.isValid())
        flags |= ObjectAttribute::Primitive;
    if (isNull())
        flags |= ObjectAttribute::Null;
    return ObjectAttribute(flags, className(), toString());
}

bool Object::isNull() const
{
    // A usable object with no value is not null.
    return !isUsable();
}

SharedPtr<Object> Object::castTo(Class *target) const
{
    if (!checkUsable(QStringLiteral("cast to %1").arg(target ? target->name() : QStringLiteral("nothing"))))
        return nullptr;
    // A cast is allowed up or down the hierarchy; unrelated classes or a missing class give
    // TypeError.
    if (!target || !m_class || !(m_class->inherits(target) || target->inherits(m_class))) {
        setLastError(QStringLiteral("Cannot cast %1 to %2").arg(className(), target ? target->name() : QStringLiteral("nothing")),
                     ErrorCode::TypeError);
        return nullptr;
    }
    // The copy keeps the id and value under the target class and starts not invalidated, which
    // matches the source because only usable objects reach here.
    return SharedPtr<Object>(new Object(target, m_id, m_value));
}

SharedPtr<Object> Object::reference() const
{
    // Always null: a usable object gets the explanation below, an unusable one keeps checkUsable's
    // message.
    if (checkUsable(QStringLiteral("take a reference")))
        setLastError(QStringLiteral("Cannot take a reference: the %1 object is a value of this process").arg(className()));
    return nullptr;
}

SharedPtr<Object> Object::dereference() const
{
    if (checkUsable(QStringLiteral("dereference")))
        setLastError(QStringLiteral("Cannot dereference: the %1 object is no pointer").arg(className()));
    return nullptr;
}

Class *Object::registerClassOfTheDead()
{
    // Never deleted: zombies may outlive every other static.
    static Class *const dead = new Class(-1, QStringLiteral("<dead>"));
    return dead;
}

SharedPtr<Object> Object::zombie()
{
    // A zombie has id -1 and no value, and every checked operation on it fails in checkUsable.
    return SharedPtr<Object>(new Object(registerClassOfTheDead()));
}

} // namespace Pravik
