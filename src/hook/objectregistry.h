#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace Pravik {

// The objects the runner holds references to, by id. A QObject keeps its id while the
// runner holds it; a QPointer notices when the application deletes it, so a stale id never
// reaches a new object at the same address. Values (strings, numbers, results of property
// reads that are no QObject) are kept by copy under ids of their own.
// Id 0 is the global object (top level, global functions); ids are never negative, since a
// negative id addresses a class's static members.
class ObjectRegistry
{
public:
    static constexpr int GlobalObjectId = 0;
    static constexpr int NoObjectId = -1;

    struct Entry
    {
        enum Kind { Unknown, Global, Object, Destroyed, Value };
        Kind kind = Unknown;
        QObject *object = nullptr;
        QVariant value;
        // For a value: its class; for an object, the class it was last referred to as.
        int classId = -1;
    };

    // The object's id, given on first sight.
    int idFor(QObject *object);
    // The id of an object the test created ("construct"): the registry deletes it when the
    // test drops it or lets the application go, unless the application took it over (gave
    // it a parent) by then.
    int adopt(QObject *object);
    // A new id for a value of class classId.
    int addValue(const QVariant &value, int classId);
    void setValue(int id, const QVariant &value);
    Entry find(int id) const;
    // Null for an unknown, destroyed or value id.
    QObject *object(int id) const;
    // The runner dropped its last reference: the id is free.
    void release(int id);
    // Forgets every id, deleting the adopted objects no one else owns.
    void clear();
    int count() const { return m_entries.size(); }

    // The "id,classId" text a reply names an object with.
    static QString reference(int id, int classId);
    // Parses "id,classId"; false for anything else.
    static bool parseReference(const QString &text, int *id, int *classId);

private:
    struct Stored
    {
        QPointer<QObject> object;
        QObject *address = nullptr; // the key in m_ids, kept after the object is gone
        bool isValue = false;
        bool adopted = false;
        QVariant value;
        int classId = -1;
    };

    QHash<int, Stored> m_entries;
    static void deleteIfUnowned(const Stored &stored);

    QHash<QObject *, int> m_ids;
    int m_nextId = 1;
};

} // namespace Pravik
