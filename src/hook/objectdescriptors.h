#pragma once

#include "shared/functioncallresult.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

class QObject;

namespace Pravik {

// Which properties identify the objects of a class in the real names the hook gives them,
// read from descriptor files (docs/object-descriptors.md):
//
//   <descriptors>
//     <descriptor class="QAbstractButton"><identifier property="text"/></descriptor>
//   </descriptors>
//
// An object takes the descriptor of its most derived class that has one, compared by class
// name up its meta-object chain, so classes the hook cannot link against count too.
class ObjectDescriptors
{
public:
    // How an object's objectName relates to the identifiers.
    enum class ObjectNameUse {
        Instead, // a set objectName stands alone in the name, in place of the identifiers
        AsListed // only where the identifiers list "objectName", like any other property
    };

    struct Descriptor
    {
        QString className;
        // Applies only to windows (top-level widgets, QWindow objects).
        bool windowsOnly = false;
        ObjectNameUse objectName = ObjectNameUse::Instead;
        // In order; each one with a value goes into the name.
        QStringList identifiers;
        // Used when none of the identifiers has a value.
        QStringList fallback;
    };

    // One descriptor file; the reason with its line when it is not one.
    static FunctionCallResult<ObjectDescriptors> parse(const QByteArray &data);
    // The descriptors the installation ships, built into the hook.
    static const ObjectDescriptors &defaults();

    // Takes every descriptor of later, replacing one for the same class and windowsOnly.
    void merge(const ObjectDescriptors &later);

    // The descriptor that applies to object; null when none does.
    const Descriptor *descriptorFor(const QObject *object) const;
    const Descriptor *descriptor(const QString &className, bool windowsOnly) const;
    int size() const { return m_all.size() + m_windows.size(); }

private:
    void insert(const Descriptor &descriptor);

    QHash<QByteArray, Descriptor> m_all;
    QHash<QByteArray, Descriptor> m_windows;
};

} // namespace Pravik
