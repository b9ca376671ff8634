#pragma once

#include "objectmodel/objectmodelexport.h"
#include "shared/functioncallresult.h"

#include <QRegularExpression>
#include <QString>
#include <QVector>

#include <memory>

namespace Pravik {

// A multi-property real name: the properties an object must have to be the one meant, as
// in {type='QPushButton' text='OK' window=':Main_QMainWindow'}.
//
// Each property is a key, an operator and a value. "=" compares exactly, "?=" matches a
// wildcard pattern (* any text, ? one character) and "~=" a regular expression; both
// patterns must match the whole value. A value is quoted text ('OK', with \' \\ \n \t \r
// and \: as escapes), a symbolic name (quoted text starting with an unescaped colon:
// ':Main_QMainWindow'), or a nested name ({type='QMainWindow'}). A value without blanks,
// braces or quotes may stand unquoted. The canonical text puts "type" first, the other keys
// in alphabetical order, one blank between properties, and every value quoted.
class PRAVIK_OBJECTMODEL_EXPORT ObjectName
{
public:
    enum class MatchMode { Exact, Wildcard, RegularExpression };
    enum class ValueKind { Text, SymbolicName, Name };

    class Property
    {
    public:
        Property() = default;
        static Property text(const QString &key, const QString &value, MatchMode mode = MatchMode::Exact);
        static Property symbolicName(const QString &key, const QString &symbolicName);
        static Property name(const QString &key, const ObjectName &name);

        const QString &key() const { return m_key; }
        MatchMode mode() const { return m_mode; }
        ValueKind kind() const { return m_kind; }
        // The text, the pattern or the symbolic name (with its colon); for a nested name its
        // canonical text.
        QString value() const;
        // Null unless kind() is Name.
        const ObjectName *nestedName() const { return m_name.get(); }
        // Whether an object whose property has actualValue fits. A nested name compares with
        // the canonical form of actualValue.
        bool matches(const QString &actualValue) const;
        // key, operator and quoted value, as the canonical text writes them.
        QString toString() const;

        bool operator==(const Property &other) const;
        bool operator!=(const Property &other) const { return !(*this == other); }

    private:
        friend class ObjectNameParser;
        QString m_key;
        MatchMode m_mode = MatchMode::Exact;
        ValueKind m_kind = ValueKind::Text;
        QString m_text;
        std::shared_ptr<const ObjectName> m_name;
        QRegularExpression m_pattern;
    };

    static constexpr int MaximumNesting = 32;

    ObjectName() = default;
    static FunctionCallResult<ObjectName> parse(const QString &text);
    // Whether text has the form of a multi-property name (braces around it); says nothing
    // about whether it parses.
    static bool isMultiPropertyName(const QString &text);
    // The canonical text of a multi-property name; any other name comes back unchanged.
    static FunctionCallResult<QString> normalise(const QString &text);

    bool isEmpty() const { return m_properties.isEmpty(); }
    const QVector<Property> &properties() const { return m_properties; }
    const Property *property(const QString &key) const;
    bool hasProperty(const QString &key) const { return property(key) != nullptr; }
    // Replaces a property of the same key; keeps the canonical order.
    void setProperty(const Property &property);
    void removeProperty(const QString &key);
    // The value text of a property; empty when there is none.
    QString value(const QString &key) const;

    // Whether actualValue fits the property key; a name without that property does not
    // constrain it.
    bool matches(const QString &key, const QString &actualValue) const;

    QString toString() const;
    bool operator==(const ObjectName &other) const { return m_properties == other.m_properties; }
    bool operator!=(const ObjectName &other) const { return !(*this == other); }

private:
    friend class ObjectNameParser;
    QVector<Property> m_properties; // canonical order
};

} // namespace Pravik
