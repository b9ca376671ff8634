/*
 * Owns the namespaces and classes that arrive as record batches and indexes classes by id,
 * qualified name and plain name. readNamespaces stages a batch, rejects conflicting ids, unknown
 * parents and parent cycles, and only then takes ownership and links parents, so a bad batch adds
 * nothing. readClasses reads a batch twice: the first pass creates and indexes each new class so
 * that the second can resolve references among them, with the registry itself handed to both
 * readers as type resolver. On failure the first pass's indexing is undone.
 */
#include "objectmodel/typeregistry.h"

#include "objectmodel/class.h"
#include "objectmodel/namespace.h"
#include "objectmodel/recordreader.h"

namespace Pravik {

namespace {

// Strips a leading "const " and any trailing '*', '&' and blanks, e.g. "const QWidget *" becomes
// "QWidget"; "QWidget const" stays as it is.
QString undecorated(QString name)
{
    name = name.trimmed();
    if (name.startsWith(QLatin1String("const ")))
        name.remove(0, 6);
    while (name.endsWith(QLatin1Char('*')) || name.endsWith(QLatin1Char('&')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

// Stores the message only when the caller asked for one and returns false, so failures can return
// report(...) directly.
bool report(QString *errorText, const QString &message)
{
    if (errorText)
        *errorText = message;
    return false;
}

} // namespace

TypeRegistry::TypeRegistry(ClassFactory factory)
    : m_factory(std::move(factory))
{
}

TypeRegistry::~TypeRegistry()
{
    // Classes first: they unregister themselves from their namespaces.
    m_classes.clear();
    m_namespaces.clear();
}

bool TypeRegistry::readNamespaces(const QByteArray &data, QString *errorText)
{
    m_warnings.clear();
    std::vector<std::unique_ptr<Namespace>> fresh;
    QHash<qint32, Namespace *> freshById;
    RecordReader reader(data);
    while (!reader.atEnd()) {
        std::unique_ptr<Namespace> nameSpace(new Namespace);
        if (!nameSpace->readObject(reader))
            return report(errorText, reader.errorText());
        // An id may be known from an earlier batch or from earlier in this one; the registry's
        // entry comes first, the batch's is the fallback.
        Namespace *known = m_namespacesById.value(nameSpace->id(), freshById.value(nameSpace->id()));
        if (known) {
            // A repeated record with the same name and parent is ignored; a different one fails
            // the whole batch.
            if (known->name() != nameSpace->name() || known->parentId() != nameSpace->parentId())
                return report(errorText, QStringLiteral("Namespace id %1 names both '%2' and '%3'")
                                             .arg(nameSpace->id())
                                             .arg(known->name(), nameSpace->name()));
            continue;
        }
        freshById.insert(nameSpace->id(), nameSpace.get());
        fresh.push_back(std::move(nameSpace));
    }

    auto lookup = [&](qint32 id) { return freshById.value(id, m_namespacesById.value(id)); };
    const int total = static_cast<int>(m_namespaces.size() + fresh.size());
    for (const auto &nameSpace : fresh) {
        if (nameSpace->parentId() < 0)
            continue;
        if (!lookup(nameSpace->parentId()))
            return report(errorText, QStringLiteral("Namespace '%1' (id %2) names an unknown parent id %3")
                                         .arg(nameSpace->name())
                                         .arg(nameSpace->id())
                                         .arg(nameSpace->parentId()));
        // Walking up must reach a root within as many steps as there are namespaces.
        qint32 id = nameSpace->parentId();
        int steps = 0;
        // A missing ancestor ends the walk as at a root. e.g. with total 3 and ids 5 and 7 naming
        // each other as parent, steps climb to 4 and exceed total.
        while (id >= 0 && steps <= total) {
            Namespace *above = lookup(id);
            id = above ? above->parentId() : -1;
            ++steps;
        }
        if (steps > total)
            return report(errorText, QStringLiteral("Namespace '%1' (id %2) is its own ancestor")
                                         .arg(nameSpace->name())
                                         .arg(nameSpace->id()));
    }

    for (auto &nameSpace : fresh) {
        m_namespacesById.insert(nameSpace->id(), nameSpace.get());
        m_namespaces.push_back(std::move(nameSpace));
    }
    // Runs over all namespaces, so one from an earlier batch whose parent arrives only now gets
    // attached as well.
    for (const auto &nameSpace : m_namespaces) {
        if (nameSpace->parentId() >= 0 && !nameSpace->parent())
            nameSpace->setParent(m_namespacesById.value(nameSpace->parentId()));
    }
    return true;
}

bool TypeRegistry::readClasses(const QByteArray &data, QVector<Class *> *created, QString *errorText)
{
    m_warnings.clear();
    std::vector<std::unique_ptr<Class>> fresh;
    std::vector<bool> recordIsNew;
    // unindex removes only entries that still point at the failing class, so entries of classes
    // known before stay.
    auto fail = [&](const QString &message) {
        for (const auto &cls : fresh)
            unindex(cls.get());
        return report(errorText, message);
    };

    // First pass: every class of the batch comes to exist, so that the second pass can
    // resolve names of classes that come later.
    RecordReader first(data, RecordReader::Pass::First, this);
    while (!first.atEnd()) {
        std::unique_ptr<Class> cls(m_factory ? m_factory() : new Class);
        if (!cls->readObject(first))
            return fail(first.errorText());
        // A known id with the same name is kept as it is; its record is only read past in the
        // second pass.
        if (Class *known = m_classesById.value(cls->id())) {
            if (known->name() != cls->name())
                return fail(QStringLiteral("Class '%1' with id %2 is already known as '%3'")
                                .arg(cls->name())
                                .arg(cls->id())
                                .arg(known->name()));
            recordIsNew.push_back(false);
            continue;
        }
        // Objects of either class must keep working; names go on finding the first.
        if (Class *sameName = m_classesByQualifiedName.value(cls->qualifiedName()))
            m_warnings << QStringLiteral("Class '%1' comes with two ids, %2 and %3: names find id %2")
                              .arg(cls->qualifiedName())
                              .arg(sameName->id())
                              .arg(cls->id());
        if (!cls->nameSpace() && cls->nameSpaceId() >= 0)
            m_warnings << QStringLiteral("Class '%1' (id %2) names an unknown namespace id %3")
                              .arg(cls->name())
                              .arg(cls->id())
                              .arg(cls->nameSpaceId());
        // Indexed at once so that later records of this batch and the second pass can resolve it
        // by name.
        index(cls.get());
        fresh.push_back(std::move(cls));
        recordIsNew.push_back(true);
    }

    // Second pass: each new class reads its own record again; records of classes that were
    // known already are read past, so every class meets its own record.
    RecordReader second(data, RecordReader::Pass::Second, this);
    // recordIsNew holds one entry per record in order and fresh one class per true entry, so next
    // stays aligned with the records.
    size_t next = 0;
    for (bool isNew : recordIsNew) {
        if (isNew) {
            if (!fresh[next++]->readObject(second))
                return fail(second.errorText());
            continue;
        }
        // A throwaway Class reads a known record completely, without a resolver, only to move the
        // reader to the next record; the pass and resolver are restored afterwards.
        second.setPass(RecordReader::Pass::Complete);
        second.setResolver(nullptr);
        Class skipped;
        if (!skipped.readObject(second))
            return fail(second.errorText());
        second.setPass(RecordReader::Pass::Second);
        second.setResolver(this);
    }

    QVector<Class *> added;
    for (auto &cls : fresh) {
        // Ownership and the static Class registration happen only after both passes succeeded.
        Class::registerClass(cls.get());
        added.append(cls.get());
        m_classes.push_back(std::move(cls));
    }
    // Older classes may name a super class that only this batch brought.
    for (const auto &cls : m_classes) {
        if (cls->super() || cls->superClassName().isEmpty())
            continue;
        QString problem;
        // Every class still missing its super class retries, but only a class of this batch warns,
        // so older unresolved classes do not repeat their warning with each batch.
        if (!cls->initSuperClass(this, &problem) && added.contains(cls.get()))
            m_warnings << problem;
    }
    for (Class *cls : qAsConst(added)) {
        for (const ClassInterface &interface : cls->interfaces()) {
            if (!interface.implementation)
                m_warnings << QStringLiteral("Class '%1': no implementation class '%2' for interface '%3'")
                                  .arg(cls->name(), interface.implementationName, interface.name);
        }
    }
    if (created)
        *created = added;
    return true;
}

bool TypeRegistry::addNamespace(Namespace *nameSpace, QString *errorText)
{
    // Ownership is taken at once, so a rejected namespace is destroyed when this returns.
    std::unique_ptr<Namespace> owned(nameSpace);
    if (m_namespacesById.contains(nameSpace->id()))
        return report(errorText, QStringLiteral("Namespace id %1 is taken").arg(nameSpace->id()));
    // An unregistered parent leaves it null; readNamespaces links it later once that parent
    // arrives.
    if (!nameSpace->parent() && nameSpace->parentId() >= 0)
        nameSpace->setParent(m_namespacesById.value(nameSpace->parentId()));
    m_namespacesById.insert(nameSpace->id(), nameSpace);
    m_namespaces.push_back(std::move(owned));
    return true;
}

bool TypeRegistry::addClass(Class *cls, QString *errorText)
{
    // Unlike readClasses, this refuses a second class with the same qualified name; a rejected
    // class is destroyed on return.
    std::unique_ptr<Class> owned(cls);
    if (m_classesById.contains(cls->id()))
        return report(errorText, QStringLiteral("Class id %1 is taken").arg(cls->id()));
    if (m_classesByQualifiedName.contains(cls->qualifiedName()))
        return report(errorText, QStringLiteral("Class '%1' exists already").arg(cls->qualifiedName()));
    index(cls);
    Class::registerClass(cls);
    m_classes.push_back(std::move(owned));
    return true;
}

Namespace *TypeRegistry::namespaceByQualifiedName(const QString &qualifiedName) const
{
    for (const auto &nameSpace : m_namespaces) {
        if (nameSpace->qualifiedName() == qualifiedName)
            return nameSpace.get();
    }
    return nullptr;
}

QVector<Class *> TypeRegistry::classes() const
{
    QVector<Class *> result;
    for (const auto &cls : m_classes)
        result.append(cls.get());
    return result;
}

QVector<Namespace *> TypeRegistry::namespaces() const
{
    QVector<Namespace *> result;
    for (const auto &nameSpace : m_namespaces)
        result.append(nameSpace.get());
    return result;
}

Class *TypeRegistry::resolveClass(const QString &name) const
{
    // Prefers the qualified name, then a plain name only when exactly one class has it; e.g. two
    // classes named "Item" in different namespaces leave "Item" unresolved.
    const QString plain = undecorated(name);
    if (Class *cls = m_classesByQualifiedName.value(plain))
        return cls;
    const QList<Class *> candidates = m_classesByName.values(plain);
    return candidates.size() == 1 ? candidates.first() : nullptr;
}

void TypeRegistry::index(Class *cls)
{
    m_classesById.insert(cls->id(), cls);
    // The first class with a qualified name keeps it, as the duplicate warning in readClasses
    // states.
    if (!m_classesByQualifiedName.contains(cls->qualifiedName()))
        m_classesByQualifiedName.insert(cls->qualifiedName(), cls);
    m_classesByName.insert(cls->name(), cls);
}

void TypeRegistry::unindex(Class *cls)
{
    if (m_classesById.value(cls->id()) == cls)
        m_classesById.remove(cls->id());
    if (m_classesByQualifiedName.value(cls->qualifiedName()) == cls)
        m_classesByQualifiedName.remove(cls->qualifiedName());
    m_classesByName.remove(cls->name(), cls);
}

} // namespace Pravik
