/*
 * Models one class of an object model: it owns its members, finds them up the superclass chain,
 * runs member calls and reads and writes its own binary record. Each member lives in a unique_ptr
 * vector, and lookups hand out raw pointers into those vectors. Every member call first runs
 * checks common to all models, then goes to the MemberCalls that Inspector::self() supplies.
 * Reading works in batches of two passes. The first pass keeps only the enums. The second pass
 * must meet a record with the same id and name, and it keeps the other members and resolves
 * interfaces. The class changes only once a whole record has parsed. registerClass ties a class to
 * its namespace, and the destructor undoes that tie.
 */
#include "objectmodel/class.h"

#include "objectmodel/constructor.h"
#include "objectmodel/enum.h"
#include "objectmodel/event.h"
#include "objectmodel/inspector.h"
#include "objectmodel/membercalls.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/object.h"
#include "objectmodel/property.h"
#include "objectmodel/recordreader.h"
#include "objectmodel/typeresolver.h"

#include <QDataStream>

namespace Pravik {

namespace {

// The smallest record of each kind: the member header (id, name, flags) takes 12 bytes,
// and each kind adds at least one count or string.
constexpr int MinimumMemberSize = 16;
// An interface record holds two strings, the interface name and the implementing class name, and
// each string takes at least 4 bytes.
constexpr int MinimumInterfaceSize = 8;

// The pointers are not owned and stay valid only while the class keeps the member; a method that
// lateAddMethod replaces is deleted, so pointers taken before the replacement must not be kept.
template<typename T>
QVector<T *> pointers(const std::vector<std::unique_ptr<T>> &members)
{
    QVector<T *> result;
    result.reserve(static_cast<int>(members.size()));
    for (const auto &member : members)
        result.append(member.get());
    return result;
}

// Searches only this class, not its superclasses, and returns the first member with the id, so the
// one added earlier wins when ids repeat.
template<typename T>
T *findById(const std::vector<std::unique_ptr<T>> &members, qint32 id)
{
    for (const auto &member : members) {
        if (member->id() == id)
            return member.get();
    }
    return nullptr;
}

} // namespace

// Without a namespace the namespace id is -1; the UTF-8 name is cached here and again whenever
// readObject renames the class.
Class::Class(qint32 id, const QString &name, Namespace *nameSpace)
    : m_id(id)
    , m_name(name)
    , m_nameUtf8(name.toUtf8())
    , m_nameSpace(nameSpace)
    , m_nameSpaceId(nameSpace ? nameSpace->id() : -1)
{
}

// Only a class that registerClass placed in a namespace has anything to undo here.
Class::~Class()
{
    if (m_registeredIn)
        m_registeredIn->removeClass(this);
}

// With a namespace whose qualified name is "A::B" and a class "C", the result is "A::B::C"; with
// no namespace, or one whose qualified name is empty, it is just "C".
QString Class::qualifiedName() const
{
    const QString above = m_nameSpace ? m_nameSpace->qualifiedName() : QString();
    return above.isEmpty() ? m_name : above + Namespace::Separator + m_name;
}

// Passing null clears the pointer but keeps the previous namespace id.
void Class::setNameSpace(Namespace *nameSpace)
{
    m_nameSpace = nameSpace;
    if (nameSpace)
        m_nameSpaceId = nameSpace->id();
}

// Walks up from the proposed superclass. If it meets this class, the call does nothing, and
// callers see the refusal only because super() is unchanged. Example: with A below B, calling
// B.setSuperClass(A) meets B at A's super and returns. Passing null clears the superclass.
void Class::setSuperClass(Class *super)
{
    // A cycle would make every hierarchy walk endless.
    for (Class *above = super; above; above = above->m_super) {
        if (above == this)
            return;
    }
    m_super = super;
}

void Class::setSuperClassName(const QString &name, qint32 nameSpaceId)
{
    m_superClassName = name;
    m_superNameSpaceId = nameSpaceId;
}

// The superclass is found by name through Namespace::getClass, which finds only registered
// classes, so every class must be registered before this runs. An empty superclass name means a
// root class and succeeds. A null resolver fails like a missing namespace. A class naming itself
// is rejected before setSuperClass. A longer cycle is caught afterwards, because setSuperClass
// then leaves m_super unchanged.
bool Class::initSuperClass(const TypeResolver *resolver, QString *errorText)
{
    if (m_superClassName.isEmpty())
        return true;
    Namespace *superNameSpace = resolver ? resolver->resolveNamespace(m_superNameSpaceId) : nullptr;
    if (!superNameSpace) {
        if (errorText)
            *errorText = QStringLiteral("Missing supernamespace %1 for class %2 (id %3)").arg(m_superNameSpaceId).arg(m_name).arg(m_id);
        return false;
    }
    Class *super = superNameSpace->getClass(m_superClassName);
    if (!super || super == this) {
        if (errorText)
            *errorText = QStringLiteral("Missing superclass %1 in namespace '%2' for class %3 (id %4)")
                             .arg(m_superClassName, superNameSpace->qualifiedName(), m_name)
                             .arg(m_id);
        return false;
    }
    setSuperClass(super);
    if (m_super != super) {
        if (errorText)
            *errorText = QStringLiteral("Superclass %1 of class %2 would make the hierarchy a cycle").arg(m_superClassName, m_name);
        return false;
    }
    return true;
}

// The walk starts at this class, so a class inherits itself; a null other never matches and gives
// false.
bool Class::inherits(const Class *other) const
{
    for (const Class *cls = this; cls; cls = cls->m_super) {
        if (cls == other)
            return true;
    }
    return false;
}

// Each level matches on either its short name or its qualified name. A short name can therefore
// match a same-named class in another namespace. The qualified name is rebuilt at every level.
bool Class::inherits(const QString &name) const
{
    for (const Class *cls = this; cls; cls = cls->m_super) {
        if (cls->m_name == name || cls->qualifiedName() == name)
            return true;
    }
    return false;
}

// Like the other add methods, this sets the owner and appends without looking for an equal member;
// lateAddMethod is the path that replaces one.
void Class::addMethod(Method *method)
{
    method->setOwner(this);
    m_methods.emplace_back(method);
}

void Class::addProperty(Property *property)
{
    property->setOwner(this);
    m_properties.emplace_back(property);
}

void Class::addEnum(Enum *enumeration)
{
    enumeration->setOwner(this);
    m_enums.emplace_back(enumeration);
}

void Class::addEvent(Event *event)
{
    event->setOwner(this);
    m_events.emplace_back(event);
}

void Class::addConstructor(Constructor *constructor)
{
    constructor->setOwner(this);
    m_constructors.emplace_back(constructor);
}

// A match needs the same toString signature and the same static-ness, so a static and a non-static
// method with one signature both stay. Only the first match is replaced, and reset deletes the old
// method.
void Class::lateAddMethod(Method *method)
{
    method->setOwner(this);
    const QString signature = method->toString();
    for (auto &existing : m_methods) {
        if (existing->toString() == signature && existing->isStatic() == method->isStatic()) {
            existing.reset(method);
            return;
        }
    }
    m_methods.emplace_back(method);
}

// The implementation pointer starts null; only readObject resolves it, through the reader's
// resolver.
void Class::addInterface(const QString &name, const QString &implementationName)
{
    m_interfaces.append(ClassInterface{name, implementationName, nullptr});
}

QVector<Method *> Class::methods() const
{
    return pointers(m_methods);
}

QVector<Property *> Class::properties() const
{
    return pointers(m_properties);
}

QVector<Enum *> Class::enums() const
{
    return pointers(m_enums);
}

QVector<Event *> Class::events() const
{
    return pointers(m_events);
}

QVector<Constructor *> Class::constructors() const
{
    return pointers(m_constructors);
}

// Collects every method of that name, this class first and then each superclass in turn, so an
// override comes before the method it hides and both are returned.
QVector<Method *> Class::findMethods(const QString &name) const
{
    QVector<Method *> found;
    for (const Class *cls = this; cls; cls = cls->m_super) {
        for (const auto &method : cls->m_methods) {
            if (method->name() == name)
                found.append(method.get());
        }
    }
    return found;
}

Property *Class::findProperty(const QString &name) const
{
    for (const Class *cls = this; cls; cls = cls->m_super) {
        for (const auto &property : cls->m_properties) {
            if (property->name() == name)
                return property.get();
        }
    }
    return nullptr;
}

Enum *Class::findEnum(const QString &name) const
{
    for (const Class *cls = this; cls; cls = cls->m_super) {
        for (const auto &enumeration : cls->m_enums) {
            if (enumeration->name() == name)
                return enumeration.get();
        }
    }
    return nullptr;
}

// Ids are looked up in this class only; the name lookups above are the ones that climb the
// hierarchy.
Method *Class::methodById(qint32 id) const
{
    return findById(m_methods, id);
}

Property *Class::propertyById(qint32 id) const
{
    return findById(m_properties, id);
}

Constructor *Class::constructorById(qint32 id) const
{
    return findById(m_constructors, id);
}

// Null arguments pass unchecked. The check stops at the first unusable argument and numbers it
// from 1 in the action text, so the third argument reads "pass argument 3 to ...".
bool Class::checkArguments(const ObjectList &arguments, const QString &what) const
{
    for (int i = 0; i < arguments.size(); ++i) {
        const SharedPtr<Object> &argument = arguments.at(i);
        if (argument && !argument->checkUsable(QStringLiteral("pass argument %1 to %2").arg(i + 1).arg(what)))
            return false;
    }
    return true;
}

// Like objects, classes outlive the model that made them: member calls go to whichever model
// the process's object model holds when they are made.
SharedPtr<Object> Class::invoke(const Method &method, Object *instance, const ObjectList &arguments)
{
    // The checks run in a fixed order: a non-static method needs an instance, then the instance
    // must be usable, then every argument. Only after all of them is MemberCalls asked. A static
    // method called with an instance still has that instance checked and passed on.
    Inspector *inspector = Inspector::self();
    const QString what = method.qualifiedName();
    if (!instance && !method.isStatic()) {
        inspector->setLastError(QStringLiteral("Method %1 is not static: it needs an object").arg(what));
        return nullptr;
    }
    if (instance && !instance->checkUsable(QStringLiteral("call %1").arg(what)))
        return nullptr;
    if (!checkArguments(arguments, what))
        return nullptr;
    MemberCalls *calls = inspector->memberCallsOrError(QStringLiteral("call %1").arg(what));
    return calls ? calls->invoke(method, instance, arguments) : nullptr;
}

// Readability is checked before the instance, so a property that cannot be read fails that way
// whether or not an object was given.
SharedPtr<Object> Class::getProperty(const Property &property, Object *instance)
{
    Inspector *inspector = Inspector::self();
    const QString what = property.qualifiedName();
    if (!property.isReadable()) {
        inspector->setLastError(QStringLiteral("Property %1 is not readable").arg(what));
        return nullptr;
    }
    if (!instance && !property.isStatic()) {
        inspector->setLastError(QStringLiteral("Property %1 is not static: it needs an object").arg(what));
        return nullptr;
    }
    if (instance && !instance->checkUsable(QStringLiteral("read %1").arg(what)))
        return nullptr;
    MemberCalls *calls = inspector->memberCallsOrError(QStringLiteral("read %1").arg(what));
    return calls ? calls->getProperty(property, instance) : nullptr;
}

// This takes instance, value and property, while MemberCalls::setProperty takes property, instance
// and value. A null value is allowed and is passed on to be written.
bool Class::setProperty(Object *instance, const SharedPtr<Object> &value, const Property &property)
{
    Inspector *inspector = Inspector::self();
    const QString what = property.qualifiedName();
    if (!property.isWritable()) {
        inspector->setLastError(QStringLiteral("Property %1 is not writable").arg(what));
        return false;
    }
    if (!instance && !property.isStatic()) {
        inspector->setLastError(QStringLiteral("Property %1 is not static: it needs an object").arg(what));
        return false;
    }
    if (instance && !instance->checkUsable(QStringLiteral("write %1").arg(what)))
        return false;
    if (value && !value->checkUsable(QStringLiteral("write %1").arg(what)))
        return false;
    MemberCalls *calls = inspector->memberCallsOrError(QStringLiteral("write %1").arg(what));
    return calls && calls->setProperty(property, instance, value);
}

// A constructor needs no instance, so only the arguments are checked; the action text uses the
// class name and argument list from Constructor::toString.
SharedPtr<Object> Class::construct(const Constructor &constructor, const ObjectList &arguments)
{
    const QString what = constructor.toString();
    if (!checkArguments(arguments, what))
        return nullptr;
    MemberCalls *calls = Inspector::self()->memberCallsOrError(QStringLiteral("construct %1").arg(what));
    return calls ? calls->construct(constructor, arguments) : nullptr;
}

// The new namespace must accept the class before anything else changes, so a refused class keeps
// its old registration. A class moved from another namespace is removed from the old one only
// after the new one takes it.
bool Class::registerClass(Class *cls)
{
    if (!cls || !cls->m_nameSpace || !cls->m_nameSpace->addClass(cls))
        return false;
    if (cls->m_registeredIn && cls->m_registeredIn != cls->m_nameSpace)
        cls->m_registeredIn->removeClass(cls);
    cls->m_registeredIn = cls->m_nameSpace;
    return true;
}

// The class has id 0 and no namespace, so registerClass refuses it. It is built on first use, and
// C++ makes that initialisation happen once even across threads.
Class *Class::globalClass()
{
    // Never deleted: global functions may be looked up while other statics are torn down.
    static Class *const global = new Class(0, QStringLiteral("<global>"));
    return global;
}

// These factories are what readMembers calls through a member-function pointer, so a subclass's
// overrides decide the kinds read; the caller owns the result.
Method *Class::createMethod()
{
    return new Method(this);
}

Property *Class::createProperty()
{
    return new Property(this);
}

Enum *Class::createEnum()
{
    return new Enum(this);
}

Event *Class::createEvent()
{
    return new Event(this);
}

Constructor *Class::createConstructor()
{
    return new Constructor(this);
}

// The counts go out in the order constructors, methods, properties, events, enums, but the records
// go out as enums, methods, properties, constructors, events. readObject depends on both orders.
// The resolved implementation pointer of an interface is not written.
void Class::writeObject(QDataStream &stream) const
{
    stream << m_id << m_name << m_nameSpaceId << m_flags << m_superClassName << m_superNameSpaceId;
    stream << qint32(m_constructors.size()) << qint32(m_methods.size()) << qint32(m_properties.size())
           << qint32(m_events.size()) << qint32(m_enums.size());
    for (const auto &enumeration : m_enums)
        enumeration->writeObject(stream);
    for (const auto &method : m_methods)
        method->writeObject(stream);
    for (const auto &property : m_properties)
        property->writeObject(stream);
    for (const auto &constructor : m_constructors)
        constructor->writeObject(stream);
    for (const auto &event : m_events)
        event->writeObject(stream);
    stream << qint32(m_interfaces.size());
    for (const ClassInterface &interface : m_interfaces)
        stream << interface.name << interface.implementationName;
}

// With a null keep, each record is read into a throwaway default-built T just to move the reader
// past it, so T must be default-constructible. Stops at the first failure. Members already kept
// sit in the caller's local vector and are dropped with it.
template<typename T>
bool Class::readMembers(RecordReader &reader, qint32 count, T *(Class::*create)(), std::vector<std::unique_ptr<T>> *keep)
{
    for (qint32 i = 0; i < count; ++i) {
        if (!keep) {
            T skipped;
            if (!skipped.readObject(reader))
                return false;
            continue;
        }
        std::unique_ptr<T> member((this->*create)());
        if (!member->readObject(reader))
            return false;
        member->setOwner(this);
        keep->push_back(std::move(member));
    }
    return true;
}

// Everything is parsed into locals first, so a record that fails partway leaves the class exactly
// as it was.
bool Class::readObject(RecordReader &reader)
{
    const RecordReader::Pass pass = reader.pass();
    qint32 id = 0;
    QString name;
    qint32 nameSpaceId = 0;
    qint32 flags = 0;
    QString superClassName;
    qint32 superNameSpaceId = 0;
    if (!reader.readInt(id, "class id"))
        return false;
    if (id < 0)
        return reader.fail(QStringLiteral("Corrupt class record: negative class id %1").arg(id));
    if (!reader.readString(name, "class name"))
        return false;
    if (name.isEmpty())
        return reader.fail(QStringLiteral("Corrupt class record: class %1 has no name").arg(id));
    if (!reader.readInt(nameSpaceId, "namespace id") || !reader.readInt(flags, "class flags")
        || !reader.readString(superClassName, "superclass name") || !reader.readInt(superNameSpaceId, "supernamespace id"))
        return false;
    // The second pass re-reads the record the first pass read for this object, and a differing id
    // or name means the records are out of step.
    if (pass == RecordReader::Pass::Second && (id != m_id || name != m_name))
        return reader.fail(QStringLiteral("Class record of %1 (id %2) read where %3 (id %4) was expected")
                               .arg(name)
                               .arg(id)
                               .arg(m_name)
                               .arg(m_id));

    // Constructors, methods, properties, events, enums.
    qint32 counts[5] = {};
    // Indexes line up with counts: 0 constructors, 1 methods, 2 properties, 3 events, 4 enums.
    const char *const countNames[5] = {"constructor count", "method count", "property count", "event count", "enum count"};
    qint64 total = 0;
    // The total is a qint64, so adding five qint32 counts cannot overflow. Example: with 160 bytes
    // left, at most 160 / 16 = 10 members fit, so counts of 6 and 5 give 11 and the record fails.
    for (int i = 0; i < 5; ++i) {
        if (!reader.readCount(counts[i], MinimumMemberSize, countNames[i]))
            return false;
        total += counts[i];
    }
    if (total > reader.remaining() / MinimumMemberSize)
        return reader.fail(QStringLiteral("Corrupt class record: %1 members of class %2 do not fit in the %3 bytes left")
                               .arg(total)
                               .arg(name)
                               .arg(reader.remaining()));

    // The first pass keeps enums and skips the rest, and the second pass does the opposite; any
    // other pass keeps both.
    const bool keepEnums = pass != RecordReader::Pass::Second;
    const bool keepOthers = pass != RecordReader::Pass::First;
    std::vector<std::unique_ptr<Enum>> enums;
    std::vector<std::unique_ptr<Method>> methods;
    std::vector<std::unique_ptr<Property>> properties;
    std::vector<std::unique_ptr<Constructor>> constructors;
    std::vector<std::unique_ptr<Event>> events;
    // Reads follow the write order of the records, which differs from the order of the counts,
    // hence the indexes 4, 1, 2, 0, 3.
    if (!readMembers(reader, counts[4], &Class::createEnum, keepEnums ? &enums : nullptr)
        || !readMembers(reader, counts[1], &Class::createMethod, keepOthers ? &methods : nullptr)
        || !readMembers(reader, counts[2], &Class::createProperty, keepOthers ? &properties : nullptr)
        || !readMembers(reader, counts[0], &Class::createConstructor, keepOthers ? &constructors : nullptr)
        || !readMembers(reader, counts[3], &Class::createEvent, keepOthers ? &events : nullptr))
        return false;

    qint32 interfaceCount = 0;
    // Interfaces are read in every pass, since nothing after them could be reached otherwise.
    if (!reader.readCount(interfaceCount, MinimumInterfaceSize, "interface count"))
        return false;
    QVector<ClassInterface> interfaces;
    for (qint32 i = 0; i < interfaceCount; ++i) {
        ClassInterface interface;
        if (!reader.readString(interface.name, "interface name")
            || !reader.readString(interface.implementationName, "interface implementation"))
            return false;
        interfaces.append(interface);
    }

    // The whole record is there: only now does the class change.
    m_id = id;
    m_name = name;
    m_nameUtf8 = name.toUtf8();
    m_nameSpaceId = nameSpaceId;
    m_flags = flags;
    m_superClassName = superClassName;
    m_superNameSpaceId = superNameSpaceId;
    // The namespace pointer changes only when the resolver finds the id; otherwise the old pointer
    // stays while m_nameSpaceId takes the new value.
    if (const TypeResolver *resolver = reader.resolver()) {
        if (Namespace *nameSpace = resolver->resolveNamespace(nameSpaceId))
            m_nameSpace = nameSpace;
    }
    // The second pass leaves the enums from the first pass in place, and the first pass leaves
    // methods, properties, constructors and events untouched.
    if (keepEnums)
        m_enums = std::move(enums);
    if (keepOthers) {
        m_methods = std::move(methods);
        m_properties = std::move(properties);
        m_constructors = std::move(constructors);
        m_events = std::move(events);
        // Implementations are resolved only in passes that keep the other members, so after a
        // first pass every interface has a null implementation.
        for (ClassInterface &interface : interfaces) {
            if (reader.resolver())
                interface.implementation = reader.resolver()->resolveClass(interface.implementationName);
        }
    }
    // Interfaces are replaced in every pass, resolved or not.
    m_interfaces = interfaces;
    return true;
}

} // namespace Pravik
