#pragma once

#include "objectmodel/objectmodelexport.h"
#include "objectmodel/objectname.h"
#include "shared/functioncallresult.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Pravik {

// Symbolic names (":OK_QPushButton") and the real names they stand for. The text form, in
// files and in toString, is one entry a line, "symbolic = real", sorted by symbolic name,
// with "#" comment lines; the legacy form "symbolic<TAB>real" is read as well. See
// docs/objectmap.md. A load is all or nothing: a bad line leaves the map as it was and the
// error names the file (if any) and line.
class PRAVIK_OBJECTMODEL_EXPORT ObjectMap
{
public:
    ObjectMap() = default;

    // Adds the entries of the file; an entry replaces one of the same symbolic name.
    bool loadFromFile(const QString &fileName, QString *errorText = nullptr);
    // Adds the entries of text, in either form; an entry replaces one of the same symbolic name.
    bool loadFromString(const QString &text, QString *errorText = nullptr);
    // Writes the text form to the file; the file is replaced whole or not at all.
    bool saveToFile(const QString &fileName, QString *errorText = nullptr) const;
    QString toString() const;
    const QString &errorString() const { return m_errorString; }

    bool isEmpty() const { return m_entries.isEmpty(); }
    int size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

    // The real name of a symbolic name; empty when the map has none.
    QString realName(const QString &symbolicName) const { return m_entries.value(symbolicName); }
    // The first symbolic name (in sorted order) whose real name equals realName; multi-property
    // names compare in canonical form. Empty when there is none.
    QString symbolicName(const QString &realName) const;
    // Sorted.
    QStringList symbolicNames() const { return m_entries.keys(); }
    bool contains(const QString &symbolicName) const { return m_entries.contains(symbolicName); }

    // A multi-property real name is stored in canonical form. False, with the reason, for a
    // symbolic name or real name that the text form could not hold.
    bool add(const QString &symbolicName, const QString &realName, QString *errorText = nullptr);
    bool remove(const QString &symbolicName) { return m_entries.remove(symbolicName) > 0; }

    // The multi-property name that a symbolic or real name stands for, with every symbolic
    // name in its properties replaced by the nested name it stands for. Fails for unknown
    // symbolic names, names that refer to themselves, and names that are no multi-property
    // names.
    FunctionCallResult<ObjectName> resolve(const QString &name) const;

    // Resolving stops with an error beyond this many properties in the result, so that names
    // that refer to others many times over cannot grow without bound.
    static constexpr int MaximumResolvedProperties = 10000;

    // Checks one entry; the empty text means it is fine.
    static QString checkSymbolicName(const QString &symbolicName);
    static QString checkRealName(const QString &realName, QString *canonical = nullptr);

private:
    bool load(const QString &text, const QString &source, QString *errorText);
    bool reportError(const QString &message, QString *errorText);
    struct Resolving;
    FunctionCallResult<ObjectName> resolve(const QString &name, Resolving &state, int depth) const;
    bool resolveProperties(ObjectName &name, Resolving &state, int depth, QString *errorText) const;

    QMap<QString, QString> m_entries;
    mutable QString m_errorString;
};

} // namespace Pravik
