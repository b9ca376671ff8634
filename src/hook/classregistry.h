#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

struct QMetaObject;
class QObject;

namespace Pravik {

class Class;
class Namespace;

// Gives every class the runner may see a class id, and writes the class and namespace
// records it reads. Classes come from Qt's meta-objects (QObject classes and gadgets), from
// the value classes (strings, numbers, booleans) and from other value types, named by their
// meta-type name. A class first seen after the runner read them all is announced: the
// owner of the registry takes the pending ids and sends their records.
class ClassRegistry
{
public:
    // The low four bits of a class record's flags.
    enum ValueKind { NoValue = 0, StringValue = 1, IntegerValue = 2, Int64Value = 3, DoubleValue = 4, BooleanValue = 5 };

    ClassRegistry();
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry &) = delete;
    ClassRegistry &operator=(const ClassRegistry &) = delete;

    // Registers the meta-object, its super classes first, on first sight. Meta-objects
    // with the same class name and the same members are one class, whatever their address.
    int classId(const QMetaObject *metaObject);
    int valueClassId(ValueKind kind) const;
    // The class for a value type without a meta-object of its own ("QRect", "QColor").
    int typeClassId(const QString &typeName);
    // The class whose objects are null or void references.
    int voidClassId() const { return m_voidClassId; }

    // Null for an unknown id, for classes without a meta-object and for classes of
    // meta-objects made at run time (types declared in QML), which may go with their object.
    const QMetaObject *metaObject(int classId) const;
    // Whether the class is ancestorId or derives from it.
    bool inherits(int classId, int ancestorId) const;
    // Whether the object is an instance of the class or of a class derived from it.
    bool isInstance(const QObject *object, int classId);
    ValueKind valueKind(int classId) const;
    const Class *classById(int classId) const;
    // A class by its qualified name, or by its plain name when that is unique; -1 when none.
    int classIdByName(const QString &name) const;
    int classCount() const { return int(m_classes.size()); }
    int namespaceCount() const { return int(m_namespaces.size()); }

    QByteArray namespaceRecords() const;
    QByteArray classRecords() const;
    QByteArray classRecords(const QVector<int> &classIds) const;
    QByteArray namespaceRecords(const QVector<int> &namespaceIds) const;

    // From the first bulk read on, new classes are collected for announcement.
    void setAnnouncing(bool announcing) { m_announcing = announcing; }
    bool hasPendingAnnouncements() const { return !m_pendingClasses.isEmpty() || !m_pendingNamespaces.isEmpty(); }
    QVector<int> takePendingClasses();
    QVector<int> takePendingNamespaces();

private:
    Namespace *namespaceFor(const QString &qualifiedName, QString *plainName);
    int addClass(std::unique_ptr<Class> cls, const QMetaObject *metaObject, ValueKind kind);
    int knownClassId(const QByteArray &className, const QByteArray &members, int superId) const;


    std::vector<std::unique_ptr<Namespace>> m_namespaces;
    std::vector<std::unique_ptr<Class>> m_classes;
    // By the meta-object's data, which every copy of one meta-object shares; the class name
    // checks that the data is still the class's and not new data at a freed address.
    QHash<const uint *, int> m_idsByData;
    QHash<int, QByteArray> m_classNames;
    // What a class declares (signatures of its own members), for meta-objects of one class
    // that Qt made more than once.
    QHash<int, QByteArray> m_members;
    QMultiHash<QByteArray, int> m_idsByClassName;
    QHash<int, int> m_superIds;
    QHash<int, const QMetaObject *> m_metaObjects;
    QHash<int, Class *> m_classesById;
    QHash<QString, int> m_idsByQualifiedName;
    QHash<QString, int> m_idsByTypeName;
    QMultiHash<QString, int> m_idsByPlainName;
    QHash<int, ValueKind> m_valueKinds;
    int m_valueClassIds[6] = {-1, -1, -1, -1, -1, -1};
    int m_voidClassId = -1;
    int m_nextClassId = 1;
    bool m_announcing = false;
    QVector<int> m_pendingClasses;
    QVector<int> m_pendingNamespaces;
};

} // namespace Pravik
