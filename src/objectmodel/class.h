#pragma once

#include "objectmodel/objectlist.h"
#include "objectmodel/objectmodelexport.h"
#include "objectmodel/serializable.h"
#include "shared/sharedptr.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace Pravik {

class Class;
class Constructor;
class Enum;
class Event;
class Method;
class Namespace;
class Object;
class Property;
class TypeResolver;

// An interface a class offers through another class that implements it.
struct ClassInterface
{
    QString name;
    QString implementationName;
    Class *implementation = nullptr;
};

// A class of an object model: its members, its place in the namespaces and the class
// hierarchy. Member calls go through the inspector implementation installed in the
// Inspector, after the checks every model shares; a subclass may serve them itself.
class PRAVIK_OBJECTMODEL_EXPORT Class : public Serializable
{
public:
    explicit Class(qint32 id = -1, const QString &name = QString(), Namespace *nameSpace = nullptr);
    ~Class() override;
    Class(const Class &) = delete;
    Class &operator=(const Class &) = delete;

    qint32 id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QByteArray &nameUtf8() const { return m_nameUtf8; }
    // The namespace's qualified name, "::" and the class name.
    QString qualifiedName() const;
    Namespace *nameSpace() const { return m_nameSpace; }
    void setNameSpace(Namespace *nameSpace);
    qint32 nameSpaceId() const { return m_nameSpaceId; }
    // Kept for the model that wrote the record; this library gives it no meaning.
    qint32 flags() const { return m_flags; }
    void setFlags(qint32 flags) { m_flags = flags; }

    Class *super() const { return m_super; }
    void setSuperClass(Class *super);
    // The super class as the record names it, to be found by superNameSpaceId.
    const QString &superClassName() const { return m_superClassName; }
    qint32 superNameSpaceId() const { return m_superNameSpaceId; }
    void setSuperClassName(const QString &name, qint32 nameSpaceId);
    // Finds the super class through the resolver's namespaces; false, with the reason in
    // errorText, when the record names one that is not there.
    bool initSuperClass(const TypeResolver *resolver, QString *errorText = nullptr);
    // True for this class and every class below it.
    bool inherits(const Class *other) const;
    bool inherits(const QString &name) const;

    // Takes ownership of each member added.
    void addMethod(Method *method);
    void addProperty(Property *property);
    void addEnum(Enum *enumeration);
    void addEvent(Event *event);
    void addConstructor(Constructor *constructor);
    // Adds a method after the class has been read and registered, such as a global function
    // an application announces later; it replaces a method of the same signature.
    void lateAddMethod(Method *method);
    void addInterface(const QString &name, const QString &implementationName);

    QVector<Method *> methods() const;
    QVector<Property *> properties() const;
    QVector<Enum *> enums() const;
    QVector<Event *> events() const;
    QVector<Constructor *> constructors() const;
    const QVector<ClassInterface> &interfaces() const { return m_interfaces; }

    // Lookups in this class, then up the hierarchy.
    QVector<Method *> findMethods(const QString &name) const;
    Property *findProperty(const QString &name) const;
    Enum *findEnum(const QString &name) const;
    Method *methodById(qint32 id) const;
    Property *propertyById(qint32 id) const;
    Constructor *constructorById(qint32 id) const;

    // Member calls; instance is null for static members. Failures answer null or false and
    // leave the reason as the Inspector's last error.
    virtual SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments);
    virtual SharedPtr<Object> getProperty(const Property &property, Object *instance);
    virtual bool setProperty(Object *instance, const SharedPtr<Object> &value, const Property &property);
    virtual SharedPtr<Object> construct(const Constructor &constructor, const ObjectList &arguments);

    // Adds the class to its namespace, where Namespace::getClass finds it; false when it
    // has no namespace or the namespace holds another class of that name.
    static bool registerClass(Class *cls);
    // The process-wide class that holds global functions (mouse and keyboard actions).
    static Class *globalClass();

    // Layout: id, name, namespace id, flags, super class name, super namespace id; the
    // counts of constructors, methods, properties, events and enums; the enum, method,
    // property, constructor and event records; the interface count and, per interface, its
    // name and the name of the class that implements it. In the first pass of a batch only
    // the enums are kept; the second pass reads the record again and keeps the rest.
    void writeObject(QDataStream &stream) const override;
    bool readObject(RecordReader &reader) override;

protected:
    friend class Namespace;

    // Member records made while reading; a subclass may make its own kinds.
    virtual Method *createMethod();
    virtual Property *createProperty();
    virtual Enum *createEnum();
    virtual Event *createEvent();
    virtual Constructor *createConstructor();

private:
    bool checkArguments(const ObjectList &arguments, const QString &what) const;
    template<typename T>
    bool readMembers(RecordReader &reader, qint32 count, T *(Class::*create)(), std::vector<std::unique_ptr<T>> *keep);

    qint32 m_id;
    QString m_name;
    QByteArray m_nameUtf8;
    Namespace *m_nameSpace;
    Namespace *m_registeredIn = nullptr; // cleared by the namespace when it goes first
    qint32 m_nameSpaceId;
    qint32 m_flags = 0;
    Class *m_super = nullptr;
    QString m_superClassName;
    qint32 m_superNameSpaceId = -1;
    std::vector<std::unique_ptr<Method>> m_methods;
    std::vector<std::unique_ptr<Property>> m_properties;
    std::vector<std::unique_ptr<Enum>> m_enums;
    std::vector<std::unique_ptr<Event>> m_events;
    std::vector<std::unique_ptr<Constructor>> m_constructors;
    QVector<ClassInterface> m_interfaces;
};

} // namespace Pravik
