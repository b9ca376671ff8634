/*
 * Parses descriptor XML into per-class tables of identifying properties and finds the table entry
 * that applies to a given object. DescriptorReader walks a QXmlStreamReader strictly, raising an
 * error on the reader for any unknown element, attribute, stray text or DTD; the first error ends
 * the walk, and read() reports it with its line. parse() turns the list into an ObjectDescriptors,
 * where insert() files each descriptor under its class name in either the windows-only table or
 * the general one. descriptorFor() climbs the meta-object chain and checks both tables at each
 * class.
 */
#include "hook/objectdescriptors.h"

#include "hook/defaultdescriptors.h"
#include "hook/hookwarning.h"
#include "hook/objectfinder.h"

#include <QMetaObject>
#include <QWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <initializer_list>

namespace Pravik {

namespace {

// A property name as real names write keys, so that a name the hook gives parses again.
bool isPropertyName(const QString &name)
{
    // An empty name is never a property name.
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // Letters and the underscore are allowed anywhere, and digits are allowed only after the
        // first character: 'text2' passes, while '2text' and 'a-b' fail.
        if (!letter && (i == 0 || c < '0' || c > '9'))
            return false;
    }
    return true;
}

// Keys that real names read from an object's relations, not its properties.
bool isReservedKey(const QString &name)
{
    // These keys are interpreted by the finder as type, window, container and occurrence, so a
    // descriptor may not list them as properties.
    return name == QLatin1String("type") || name == QLatin1String("window") || name == QLatin1String("container")
        || name == QLatin1String("occurrence");
}

bool isWindow(const QObject *object)
{
    // A widget counts as a window when it is top level; any other object counts only when it is a
    // QWindow.
    if (object->isWidgetType())
        return static_cast<const QWidget *>(object)->isWindow();
    return object->isWindowType();
}

// Reads one file strictly: every element and attribute must be known, so a typing error in
// a user's file is reported rather than silently naming objects differently.
class DescriptorReader
{
public:
    explicit DescriptorReader(const QByteArray &data)
        : m_xml(data)
    {
    }

    // The descriptors in file order, or the reason with its line.
    FunctionCallResult<QList<ObjectDescriptors::Descriptor>> read()
    {
        QList<ObjectDescriptors::Descriptor> descriptors;
        bool root = false;
        // The loop stops at the first raised error, so later content is never examined.
        while (!m_xml.atEnd() && !m_xml.hasError()) {
            m_xml.readNext();
            if (m_xml.isDTD()) {
                m_xml.raiseError(QStringLiteral("document type declarations are not accepted"));
            } else if (m_xml.isCharacters() && !m_xml.isWhitespace()) {
                unexpectedText();
            } else if (m_xml.isStartElement()) {
                // The root element may have no attributes at all, and readDescriptors consumes its
                // whole subtree before control returns here.
                if (m_xml.qualifiedName() != QLatin1String("descriptors"))
                    m_xml.raiseError(QStringLiteral("the document must be <descriptors>, not <%1>").arg(m_xml.qualifiedName()));
                else if (allowAttributes({}))
                    readDescriptors(&descriptors);
                // root is set even when the element is rejected, so the 'no <descriptors>' error
                // is only given for a document without any element.
                root = true;
            }
        }
        if (!m_xml.hasError() && !root)
            m_xml.raiseError(QStringLiteral("no <descriptors> element"));
        if (m_xml.hasError())
            return FunctionCallResult<QList<ObjectDescriptors::Descriptor>>::failure(
                QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString()));
        return descriptors;
    }

private:
    // Moves to the next child element of the current one; false at the current element's
    // end or on an error.
    bool nextChild()
    {
        // Expects the reader to be on a start element; each child is fully consumed by its own
        // reader before the next call, so an end element met here is the current element's own
        // end.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            // Whitespace between elements is skipped, while any other text is an error.
            if (m_xml.isCharacters() && !m_xml.isWhitespace()) {
                unexpectedText();
                return false;
            }
        }
        return false;
    }

    void unexpectedText()
    {
        // Only the first 40 characters of the trimmed text go into the message.
        m_xml.raiseError(QStringLiteral("unexpected text '%1'").arg(m_xml.text().trimmed().left(40)));
    }

    bool allowAttributes(std::initializer_list<QLatin1String> allowed)
    {
        for (const QXmlStreamAttribute &attribute : m_xml.attributes()) {
            // The comparison is exact on the qualified name, so a prefixed form such as x:class
            // counts as unknown.
            if (std::find(allowed.begin(), allowed.end(), attribute.qualifiedName()) == allowed.end()) {
                m_xml.raiseError(QStringLiteral("unknown attribute '%1' of <%2>")
                                     .arg(attribute.qualifiedName(), m_xml.qualifiedName()));
                return false;
            }
        }
        return true;
    }

    void unknownElement(const QString &parent)
    {
        m_xml.raiseError(QStringLiteral("unknown element <%1> in <%2>").arg(m_xml.qualifiedName(), parent));
    }

    void readDescriptors(QList<ObjectDescriptors::Descriptor> *descriptors)
    {
        while (nextChild()) {
            if (m_xml.qualifiedName() != QLatin1String("descriptor")) {
                unknownElement(QStringLiteral("descriptors"));
                return;
            }
            ObjectDescriptors::Descriptor descriptor;
            if (!readDescriptor(&descriptor))
                return;
            descriptors->append(descriptor);
        }
    }

    bool readDescriptor(ObjectDescriptors::Descriptor *descriptor)
    {
        // Attributes are checked before any value is read, so a misspelt attribute fails even when
        // class is present.
        if (!allowAttributes({QLatin1String("class"), QLatin1String("windowsOnly"), QLatin1String("objectName")}))
            return false;
        const QXmlStreamAttributes attributes = m_xml.attributes();
        descriptor->className = attributes.value(QLatin1String("class")).toString().trimmed();
        // A class made only of whitespace is trimmed to empty and counts as missing.
        if (descriptor->className.isEmpty()) {
            m_xml.raiseError(QStringLiteral("<descriptor> without a class"));
            return false;
        }
        if (attributes.hasAttribute(QLatin1String("windowsOnly"))) {
            const auto value = attributes.value(QLatin1String("windowsOnly"));
            // Only the exact lowercase words are accepted, so 'True' fails; an absent attribute
            // keeps the default false.
            if (value != QLatin1String("true") && value != QLatin1String("false")) {
                m_xml.raiseError(QStringLiteral("windowsOnly of <descriptor> is 'true' or 'false', not '%1'").arg(value));
                return false;
            }
            descriptor->windowsOnly = value == QLatin1String("true");
        }
        if (attributes.hasAttribute(QLatin1String("objectName"))) {
            const auto value = attributes.value(QLatin1String("objectName"));
            // An absent objectName attribute keeps the default Instead.
            if (value != QLatin1String("instead") && value != QLatin1String("asListed")) {
                m_xml.raiseError(QStringLiteral("objectName of <descriptor> is 'instead' or 'asListed', not '%1'").arg(value));
                return false;
            }
            descriptor->objectName = value == QLatin1String("asListed") ? ObjectDescriptors::ObjectNameUse::AsListed
                                                                        : ObjectDescriptors::ObjectNameUse::Instead;
        }
        // Tracks whether a <fallback> has been seen, so the next branch takes only the first one.
        bool fallback = false;
        // <identifier> and one <fallback> may come in any order; the identifiers keep document
        // order within their lists.
        while (nextChild()) {
            if (m_xml.qualifiedName() == QLatin1String("identifier")) {
                if (!readIdentifier(&descriptor->identifiers))
                    return false;
            } else if (m_xml.qualifiedName() == QLatin1String("fallback") && !fallback) {
                fallback = true;
                if (!allowAttributes({}))
                    return false;
                // Inside <fallback>, only <identifier> is allowed, and its properties go to the
                // fallback list.
                while (nextChild()) {
                    if (m_xml.qualifiedName() != QLatin1String("identifier")) {
                        unknownElement(QStringLiteral("fallback"));
                        return false;
                    }
                    if (!readIdentifier(&descriptor->fallback))
                        return false;
                }
            } else if (m_xml.qualifiedName() == QLatin1String("fallback")) {
                m_xml.raiseError(QStringLiteral("a second <fallback> in the <descriptor> of %1").arg(descriptor->className));
            } else {
                unknownElement(QStringLiteral("descriptor"));
            }
            // The second-fallback and unknown-element branches only raise the error, so this check
            // is what ends the loop for them.
            if (m_xml.hasError())
                return false;
        }
        return !m_xml.hasError();
    }

    bool readIdentifier(QStringList *properties)
    {
        if (!allowAttributes({QLatin1String("property")}))
            return false;
        const QString property = m_xml.attributes().value(QLatin1String("property")).toString().trimmed();
        if (property.isEmpty()) {
            m_xml.raiseError(QStringLiteral("<identifier> without a property"));
            return false;
        }
        if (!isPropertyName(property)) {
            m_xml.raiseError(QStringLiteral("'%1' is no property name").arg(property.left(40)));
            return false;
        }
        if (isReservedKey(property)) {
            m_xml.raiseError(QStringLiteral("'%1' is given by the object's place, not by a property").arg(property));
            return false;
        }
        // <identifier> must be empty: any child element is an error, and the false returned at
        // </identifier> leaves the reader ready for the next sibling.
        if (nextChild()) {
            unknownElement(QStringLiteral("identifier"));
            return false;
        }
        // nextChild also returns false after raising an error for stray text inside the
        // identifier.
        if (m_xml.hasError())
            return false;
        properties->append(property);
        return true;
    }

    QXmlStreamReader m_xml;
};

} // namespace

FunctionCallResult<ObjectDescriptors> ObjectDescriptors::parse(const QByteArray &data)
{
    const FunctionCallResult<QList<Descriptor>> read = DescriptorReader(data).read();
    if (read.failed())
        return FunctionCallResult<ObjectDescriptors>::failure(read.errorText());
    // A later descriptor for the same class replaces an earlier one, as a later file's does.
    ObjectDescriptors descriptors;
    // insert keys by class name, so with two QLabel descriptors that have the same windowsOnly,
    // the second one is kept.
    for (const Descriptor &descriptor : read.value())
        descriptors.insert(descriptor);
    return descriptors;
}

const ObjectDescriptors &ObjectDescriptors::defaults()
{
    // The built-in file is parsed once, on the first call; initialisation of a function-local
    // static is thread-safe in C++.
    static const ObjectDescriptors s_defaults = [] {
        const FunctionCallResult<ObjectDescriptors> parsed = parse(QByteArray(s_defaultDescriptors));
        // The file is built in and tested; a broken one must still leave the application alone.
        if (parsed.failed())
            writeHookWarning(QStringLiteral("the built-in object descriptors are broken: %1").arg(parsed.errorText()));
        return parsed.value();
    }();
    return s_defaults;
}

// Windows-only and general descriptors live in separate tables keyed by the UTF-8 class name, so
// one class can have one descriptor of each kind.
void ObjectDescriptors::insert(const Descriptor &descriptor)
{
    (descriptor.windowsOnly ? m_windows : m_all).insert(descriptor.className.toUtf8(), descriptor);
}

void ObjectDescriptors::merge(const ObjectDescriptors &later)
{
    // Each descriptor keeps its own windowsOnly, so it lands in the same table it came from and
    // replaces only its counterpart there.
    for (const Descriptor &descriptor : later.m_all)
        insert(descriptor);
    for (const Descriptor &descriptor : later.m_windows)
        insert(descriptor);
}

const ObjectDescriptors::Descriptor *ObjectDescriptors::descriptor(const QString &className, bool windowsOnly) const
{
    // This looks up the exact class name only; unlike descriptorFor, it does not walk up the base
    // classes.
    const QHash<QByteArray, Descriptor> &descriptors = windowsOnly ? m_windows : m_all;
    const auto found = descriptors.constFind(className.toUtf8());
    // The pointer points into the hash and stays valid only while that table is not modified.
    return found == descriptors.constEnd() ? nullptr : &found.value();
}

const ObjectDescriptors::Descriptor *ObjectDescriptors::descriptorFor(const QObject *object) const
{
    // isWindow is consulted only when a windows-only descriptor exists; otherwise window stays
    // false and only m_all is searched.
    const bool window = !m_windows.isEmpty() && isWindow(object);
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        // fromRawData wraps the meta-object's class name without copying it.
        QByteArray name = QByteArray::fromRawData(meta->className(), int(qstrlen(meta->className())));
        // A type declared in QML is described by the name without its numbered suffix.
        if (name.contains("_QML"))
            name = ObjectFinder::typeName(meta->className()).toLatin1();
        // At each class, a windows-only descriptor beats a general one; a general descriptor on a
        // derived class still beats a windows-only one on its base, because the walk returns at
        // the first class with any match. For example, 'Card_QMLTYPE_12' is looked up as 'Card'.
        if (window) {
            const auto found = m_windows.constFind(name);
            if (found != m_windows.constEnd())
                return &found.value();
        }
        const auto found = m_all.constFind(name);
        if (found != m_all.constEnd())
            return &found.value();
    }
    // No class up the chain has a descriptor in either table.
    return nullptr;
}

} // namespace Pravik
