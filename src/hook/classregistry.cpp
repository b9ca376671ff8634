/*
 * Gives every Qt class the hook meets a numeric id and a Class description, built from its
 * meta-object and from the bound methods of QtBindings. It writes namespace and class records for
 * the runner. classId() registers the super-class chain first, so a super class always has its id
 * before its subclasses do. A meta-object is matched by its data pointer, then by class name, own
 * member text and super id, so equal copies share one id. While m_announcing is set, new ids are
 * queued until takePendingClasses and takePendingNamespaces hand them out.
 */
#include "hook/classregistry.h"

#include "hook/qtbindings.h"

#include "objectmodel/class.h"
#include "objectmodel/constructor.h"
#include "objectmodel/enum.h"
#include "objectmodel/event.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/property.h"
#include "objectmodel/recordformat.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>

#include <dlfcn.h>

#include <functional>

namespace Pravik {

namespace {

// Qt gives an empty type name for a method that returns void.
QString typeNameOf(const QByteArray &name)
{
    return name.isEmpty() ? QStringLiteral("void") : QString::fromLatin1(name);
}

// Pairs each parameter type with its name; a parameter without a name gets an empty one.
void addArguments(const QMetaMethod &method, const std::function<void(const QString &, const QString &)> &add)
{
    const QList<QByteArray> types = method.parameterTypes();
    const QList<QByteArray> names = method.parameterNames();
    for (int i = 0; i < types.size(); ++i)
        add(QString::fromLatin1(types.at(i)), i < names.size() ? QString::fromLatin1(names.at(i)) : QString());
}

// The members a meta-object declares itself; inherited ones are its super class's. Ids are
// the meta-object's absolute indices, which stay the same in every subclass, so an id the
// runner sends for an inherited member addresses the same member of any instance.
void describe(Class *cls, const QMetaObject *metaObject)
{
    for (int i = metaObject->enumeratorOffset(); i < metaObject->enumeratorCount(); ++i) {
        const QMetaEnum metaEnum = metaObject->enumerator(i);
        auto *enumeration = new Enum(cls, i, QString::fromLatin1(metaEnum.name()));
        for (int k = 0; k < metaEnum.keyCount(); ++k)
            enumeration->addItem(QString::fromLatin1(metaEnum.key(k)), metaEnum.value(k));
        cls->addEnum(enumeration);
    }
    // Constructors count from 0 rather than from an offset, since a meta-object's constructor list
    // holds only the class's own constructors.
    for (int i = 0; i < metaObject->constructorCount(); ++i) {
        const QMetaMethod metaMethod = metaObject->constructor(i);
        auto *constructor = new Constructor(cls, i);
        addArguments(metaMethod, [constructor](const QString &type, const QString &name) { constructor->addArgument(type, name); });
        cls->addConstructor(constructor);
    }
    for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i) {
        const QMetaMethod metaMethod = metaObject->method(i);
        // Private methods are not announced, so their indices are left as gaps among the method
        // ids.
        if (metaMethod.access() == QMetaMethod::Private)
            continue;
        const QString name = QString::fromLatin1(metaMethod.name());
        // Signals become events, and every other method becomes a Method; only slots carry the
        // Slot flag.
        if (metaMethod.methodType() == QMetaMethod::Signal) {
            auto *event = new Event(cls, i, name);
            addArguments(metaMethod, [event](const QString &type, const QString &argName) { event->addArgument(type, argName); });
            cls->addEvent(event);
            continue;
        }
        quint32 flags = 0;
        if (metaMethod.methodType() == QMetaMethod::Slot)
            flags |= Method::Slot;
        auto *method = new Method(cls, i, name, flags);
        method->setReturnType(typeNameOf(metaMethod.typeName()));
        addArguments(metaMethod, [method](const QString &type, const QString &argName) { method->addArgument(type, argName); });
        cls->addMethod(method);
    }
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); ++i) {
        const QMetaProperty metaProperty = metaObject->property(i);
        quint32 flags = 0;
        if (metaProperty.isReadable())
            flags |= Property::Readable;
        if (metaProperty.isWritable())
            flags |= Property::Writable;
        cls->addProperty(new Property(cls, i, QString::fromLatin1(metaProperty.name()),
                                      QString::fromLatin1(metaProperty.typeName()), flags));
    }
}

// The bound methods of the class (qtbindings.h), announced like its meta-object's: a test
// sees no difference between the two.
void describeBound(Class *cls, const QString &className)
{
    // Each bound method must have at least as many argument names as types, since names are read
    // with at() by the type's index.
    for (const QtBindings::Method *bound : QtBindings::instance().methodsOf(className)) {
        auto *method = new Method(cls, bound->id, bound->name, 0);
        method->setReturnType(bound->returnType);
        for (int i = 0; i < bound->argumentTypes.size(); ++i)
            method->addArgument(bound->argumentTypes.at(i), bound->argumentNames.at(i));
        cls->addMethod(method);
    }
}

// The signatures of what a meta-object declares itself, one a line: two meta-objects of one
// class name with the same text describe the same class.
QByteArray ownMembers(const QMetaObject *metaObject)
{
    // Only the class's own methods, properties and enum names go into the text. Inherited members
    // are covered by the super id that knownClassId compares beside it.
    QByteArray text;
    for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i)
        text += metaObject->method(i).methodSignature() + '\n';
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        text += QByteArray(property.typeName()) + ' ' + property.name() + '\n';
    }
    for (int i = metaObject->enumeratorOffset(); i < metaObject->enumeratorCount(); ++i)
        text += QByteArray("enum ") + metaObject->enumerator(i).name() + '\n';
    return text;
}

// A meta-object compiled into a program or library lives as long as the process; one built
// at run time (Qt Quick gives every object of a type declared in QML a copy of its own)
// goes with its object, and its address may come back as another class's.
bool isCompiledIn(const QMetaObject *metaObject)
{
    // dladdr gives nonzero only when the address lies inside a loaded program or library.
    Dl_info info;
    return dladdr(metaObject, &info) != 0;
}

} // namespace

ClassRegistry::ClassRegistry()
{
    // Namespace 0 is the global one, with an empty name and parent -1; namespaceFor starts every
    // lookup from it.
    m_namespaces.push_back(std::make_unique<Namespace>(0, QString(), -1));
    const struct
    {
        ValueKind kind;
        const char *name;
    } values[] = {
        {StringValue, "QString"}, {IntegerValue, "int"}, {Int64Value, "qlonglong"},
        {DoubleValue, "double"}, {BooleanValue, "bool"},
    };
    // Each value class goes into the global namespace with its ValueKind as flags; m_valueClassIds
    // maps the kind back to its id for valueClassId.
    for (const auto &value : values) {
        auto cls = std::make_unique<Class>(m_nextClassId, QString::fromLatin1(value.name), m_namespaces.front().get());
        cls->setFlags(value.kind);
        m_valueClassIds[value.kind] = addClass(std::move(cls), nullptr, value.kind);
    }
    m_voidClassId = addClass(std::make_unique<Class>(m_nextClassId, QStringLiteral("void"), m_namespaces.front().get()),
                             nullptr, NoValue);
}

ClassRegistry::~ClassRegistry()
{
    // Classes before namespaces: a class may be registered in one.
    m_classes.clear();
    m_namespaces.clear();
}

int ClassRegistry::addClass(std::unique_ptr<Class> cls, const QMetaObject *metaObject, ValueKind kind)
{
    // The id comes from the Class itself, and m_nextClassId moves past it: adding id 9 makes the
    // next id at least 10.
    const int id = cls->id();
    m_nextClassId = qMax(m_nextClassId, id + 1);
    Class *raw = cls.get();
    m_classes.push_back(std::move(cls));
    m_classesById.insert(id, raw);
    // Plain names may repeat across namespaces; classIdByName resolves a plain name only when
    // exactly one class has it.
    m_idsByQualifiedName.insert(raw->qualifiedName(), id);
    m_idsByPlainName.insert(raw->name(), id);
    if (metaObject)
        m_metaObjects.insert(id, metaObject);
    if (kind != NoValue)
        m_valueKinds.insert(id, kind);
    // Only classes added while announcing are queued; the value classes made in the constructor
    // are not.
    if (m_announcing)
        m_pendingClasses.append(id);
    return id;
}

Namespace *ClassRegistry::namespaceFor(const QString &qualifiedName, QString *plainName)
{
    // For "A::B::C" the plain name is "C", and namespaces A and A::B are found or made under the
    // global one. A new namespace's id is its index in m_namespaces, which namespaceRecords(ids)
    // relies on.
    const QStringList parts = qualifiedName.split(QStringLiteral("::"));
    *plainName = parts.last();
    Namespace *current = m_namespaces.front().get();
    for (int i = 0; i + 1 < parts.size(); ++i) {
        Namespace *child = current->child(parts.at(i));
        if (!child) {
            auto created = std::make_unique<Namespace>(int(m_namespaces.size()), parts.at(i), current->id());
            created->setParent(current);
            child = created.get();
            m_namespaces.push_back(std::move(created));
            if (m_announcing)
                m_pendingNamespaces.append(child->id());
        }
        current = child;
    }
    return current;
}

int ClassRegistry::knownClassId(const QByteArray &className, const QByteArray &members, int superId) const
{
    // Several classes may share one name, so an id is reused only when both the own members and
    // the super class match.
    const QList<int> sameName = m_idsByClassName.values(className);
    for (int id : sameName) {
        if (m_members.value(id) == members && m_superIds.value(id, -1) == superId)
            return id;
    }
    return -1;
}

int ClassRegistry::classId(const QMetaObject *metaObject)
{
    if (!metaObject)
        return -1;
    // Fast path for a data pointer seen before. The class-name check rejects a data address that
    // came back for another class after a run-time meta-object was freed.
    const auto known = m_idsByData.constFind(metaObject->d.data);
    if (known != m_idsByData.constEnd() && m_classNames.value(*known) == metaObject->className())
        return *known;
    const QMetaObject *super = metaObject->superClass();
    // The recursion reaches the root first, so the super class is registered by the time
    // m_classesById is read below.
    const int superId = super ? classId(super) : -1;
    const QByteArray className(metaObject->className());
    const QByteArray members = ownMembers(metaObject);
    const int same = knownClassId(className, members, superId);
    if (same >= 0) {
        m_idsByData.insert(metaObject->d.data, same);
        return same;
    }
    // Another class of the same name (two libraries, or a type Qt rebuilt with other
    // members) gets a name of its own: one name, one class for the runner.
    QString qualifiedName = QString::fromLatin1(className);
    // Namesakes are counted before this class is added: the second class named Foo becomes
    // "Foo#2", the third "Foo#3".
    const int namesakes = int(m_idsByClassName.count(className));
    if (namesakes > 0)
        qualifiedName += QStringLiteral("#%1").arg(namesakes + 1);
    QString plainName;
    Namespace *nameSpace = namespaceFor(qualifiedName, &plainName);
    auto cls = std::make_unique<Class>(m_nextClassId, plainName, nameSpace);
    if (super) {
        const Class *superClass = m_classesById.value(superId);
        cls->setSuperClassName(superClass->name(), superClass->nameSpaceId());
    }
    describe(cls.get(), metaObject);
    describeBound(cls.get(), QString::fromLatin1(metaObject->className()));
    // Only compiled-in meta-objects are kept for metaObject(); one built at run time may be freed
    // together with its object.
    const int id = addClass(std::move(cls), isCompiledIn(metaObject) ? metaObject : nullptr, NoValue);
    // These maps are filled only here, after addClass, so knownClassId and the fast path find this
    // class on later lookups.
    m_idsByData.insert(metaObject->d.data, id);
    m_classNames.insert(id, className);
    m_idsByClassName.insert(className, id);
    m_members.insert(id, members);
    m_superIds.insert(id, superId);
    return id;
}

bool ClassRegistry::inherits(int classId, int ancestorId) const
{
    // Walks the super ids until it reaches -1; a class counts as inheriting itself.
    for (int id = classId; id >= 0; id = m_superIds.value(id, -1)) {
        if (id == ancestorId)
            return true;
    }
    return false;
}

bool ClassRegistry::isInstance(const QObject *object, int classId)
{
    // May register the object's class as a side effect, which is why this method is not const.
    return object && inherits(this->classId(object->metaObject()), classId);
}

int ClassRegistry::valueClassId(ValueKind kind) const
{
    // Only the kinds above NoValue up to BooleanValue have a value class; any other kind gives -1.
    return kind > NoValue && kind <= BooleanValue ? m_valueClassIds[kind] : -1;
}

int ClassRegistry::typeClassId(const QString &typeName)
{
    // Checks type names seen before, then any class registered under that qualified name. Only
    // after both fail does it make a new class, which has bound methods only and no meta-object.
    const auto known = m_idsByTypeName.constFind(typeName);
    if (known != m_idsByTypeName.constEnd())
        return *known;
    const int existing = m_idsByQualifiedName.value(typeName, -1);
    if (existing >= 0) {
        m_idsByTypeName.insert(typeName, existing);
        return existing;
    }
    QString plainName;
    Namespace *nameSpace = namespaceFor(typeName, &plainName);
    auto cls = std::make_unique<Class>(m_nextClassId, plainName, nameSpace);
    describeBound(cls.get(), typeName);
    const int id = addClass(std::move(cls), nullptr, NoValue);
    m_idsByTypeName.insert(typeName, id);
    return id;
}

const QMetaObject *ClassRegistry::metaObject(int classId) const
{
    return m_metaObjects.value(classId);
}

ClassRegistry::ValueKind ClassRegistry::valueKind(int classId) const
{
    return m_valueKinds.value(classId, NoValue);
}

const Class *ClassRegistry::classById(int classId) const
{
    return m_classesById.value(classId);
}

int ClassRegistry::classIdByName(const QString &name) const
{
    const auto qualified = m_idsByQualifiedName.constFind(name);
    if (qualified != m_idsByQualifiedName.constEnd())
        return *qualified;
    const QList<int> plain = m_idsByPlainName.values(name);
    // An unknown plain name, or one shared by several classes, gives -1.
    return plain.size() == 1 ? plain.first() : -1;
}

QByteArray ClassRegistry::namespaceRecords() const
{
    return writeRecords(m_namespaces);
}

QByteArray ClassRegistry::classRecords() const
{
    return writeRecords(m_classes);
}

QByteArray ClassRegistry::classRecords(const QVector<int> &classIds) const
{
    QVector<const Class *> classes;
    for (int id : classIds) {
        if (const Class *cls = m_classesById.value(id))
            classes.append(cls);
    }
    return writeRecords(classes);
}

QByteArray ClassRegistry::namespaceRecords(const QVector<int> &namespaceIds) const
{
    QVector<const Namespace *> namespaces;
    for (int id : namespaceIds) {
        // Namespace ids are indices into m_namespaces, as namespaceFor assigns them. Out-of-range
        // ids are skipped, as unknown class ids are above.
        if (id >= 0 && id < int(m_namespaces.size()))
            namespaces.append(m_namespaces[size_t(id)].get());
    }
    return writeRecords(namespaces);
}

QVector<int> ClassRegistry::takePendingClasses()
{
    QVector<int> pending;
    // Swapping leaves the queue empty, so each pending id is handed out once.
    pending.swap(m_pendingClasses);
    return pending;
}

QVector<int> ClassRegistry::takePendingNamespaces()
{
    QVector<int> pending;
    pending.swap(m_pendingNamespaces);
    return pending;
}

} // namespace Pravik
