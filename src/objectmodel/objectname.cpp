/*
 * Parses, prints and matches multi-property object names of the form {key=value ...}. A value is
 * text matched exactly, by wildcard or by regular expression, a symbolic name, or a nested name.
 * ObjectNameParser walks the text by position, recursing for nested braces up to MaximumNesting
 * and rejecting duplicate keys and empty names, and sorts the properties so that "type" comes
 * first. setProperty keeps that order and toString quotes every text value, so printing a parsed
 * name gives the canonical text that normalise and value comparisons rely on.
 */
#include "objectmodel/objectname.h"

#include <QSet>

#include <algorithm>

namespace Pravik {

namespace {

// "type" leads, then the keys in alphabetical order.
bool keyBefore(const QString &a, const QString &b)
{
    // For example the keys text, type and name sort as type, name, text.
    const bool aIsType = a == QLatin1String("type");
    const bool bIsType = b == QLatin1String("type");
    if (aIsType != bIsType)
        return aIsType;
    return a < b;
}

bool isKeyStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isKeyChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isBareValueChar(QChar c)
{
    // A bare value ends at a blank, brace, quote or backslash; '=' is allowed, so "text=a=b" gives
    // the value "a=b".
    return !c.isSpace() && c != QLatin1Char('{') && c != QLatin1Char('}') && c != QLatin1Char('\'')
        && c != QLatin1Char('"') && c != QLatin1Char('\\');
}

QString quote(const QString &text, bool escapeLeadingColon)
{
    QString out = QStringLiteral("'");
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\'': out += QLatin1String("\\'"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case ':':
            // A leading colon in plain text is escaped, so reparsing does not turn the text into a
            // symbolic name: ":x" prints as '\:x'.
            out += (i == 0 && escapeLeadingColon) ? QStringLiteral("\\:") : QStringLiteral(":");
            break;
        default: out += c;
        }
    }
    return out + QLatin1Char('\'');
}

// * is any text, ? one character; the whole value must match. Iterative with one
// back-tracking point, so its time stays proportional to pattern times value.
bool wildcardMatch(const QString &pattern, const QString &value)
{
    int p = 0;
    int v = 0;
    int starAt = -1;
    int resumeAt = 0;
    // Trace "a*c" against "abc": 'a' matches; '*' records starAt 1 and resumeAt 1; 'c' against 'b'
    // fails, so p goes back to 2 and v to 2; 'c' matches, and the loop ends with p at 3, the
    // pattern's length.
    while (v < value.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == value.at(v))) {
            ++p;
            ++v;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = v;
        } else if (starAt >= 0) {
            p = starAt + 1;
            v = ++resumeAt;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest.
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

class ObjectNameParser
{
public:
    explicit ObjectNameParser(const QString &text)
        : m_text(text)
    {
    }

    FunctionCallResult<ObjectName> parseWhole()
    {
        // Blanks before and after the outer braces are allowed.
        skipSpace();
        ObjectName name;
        if (!parseName(name, 1))
            return FunctionCallResult<ObjectName>::failure(m_error);
        skipSpace();
        if (m_pos < m_text.size())
            return FunctionCallResult<ObjectName>::failure(
                QStringLiteral("Unexpected text after the closing '}' at column %1").arg(m_pos + 1));
        return name;
    }

private:
    bool fail(const QString &message)
    {
        // Only the first message is kept, so the innermost error survives while the calls unwind.
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool at(char c) const { return m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(c); }

    bool parseName(ObjectName &name, int depth)
    {
        if (depth > ObjectName::MaximumNesting)
            return fail(QStringLiteral("Names nest deeper than %1 levels at column %2").arg(ObjectName::MaximumNesting).arg(m_pos + 1));
        if (!at('{'))
            return fail(m_pos < m_text.size()
                            ? QStringLiteral("Expected '{' at column %1, found '%2'").arg(m_pos + 1).arg(m_text.at(m_pos))
                            : QStringLiteral("Expected '{' at column %1, found the end of the name").arg(m_pos + 1));
        // The position of the opening brace is kept for the unclosed-brace and empty-name errors.
        const int open = m_pos++;
        QVector<ObjectName::Property> properties;
        QSet<QString> keys;
        for (;;) {
            skipSpace();
            if (m_pos >= m_text.size())
                return fail(QStringLiteral("Missing '}' to close the '{' at column %1").arg(open + 1));
            if (at('}')) {
                ++m_pos;
                break;
            }
            ObjectName::Property property;
            if (!parseProperty(property, depth))
                return false;
            if (keys.contains(property.key()))
                return fail(QStringLiteral("Property '%1' appears twice").arg(property.key()));
            keys.insert(property.key());
            properties.append(property);
            // After a value comes a blank or '}': "{a='x'b='y'}" fails here.
            if (m_pos < m_text.size() && !m_text.at(m_pos).isSpace() && !at('}'))
                return fail(QStringLiteral("Expected a blank or '}' after the value of '%1' at column %2")
                                .arg(property.key())
                                .arg(m_pos + 1));
        }
        if (properties.isEmpty())
            return fail(QStringLiteral("The name at column %1 has no properties").arg(open + 1));
        // Sorted with keyBefore, the same order that setProperty keeps.
        std::stable_sort(properties.begin(), properties.end(),
                         [](const ObjectName::Property &a, const ObjectName::Property &b) { return keyBefore(a.key(), b.key()); });
        name.m_properties = properties;
        return true;
    }

    bool parseProperty(ObjectName::Property &property, int depth)
    {
        const int keyStart = m_pos;
        // The caller's loop guarantees m_pos is inside the text here.
        if (!isKeyStart(m_text.at(m_pos)))
            return fail(QStringLiteral("Expected a property name at column %1, found '%2'").arg(m_pos + 1).arg(m_text.at(m_pos)));
        while (m_pos < m_text.size() && isKeyChar(m_text.at(m_pos)))
            ++m_pos;
        property.m_key = m_text.mid(keyStart, m_pos - keyStart);

        if (at('=')) {
            property.m_mode = ObjectName::MatchMode::Exact;
            ++m_pos;
        } else if ((at('?') || at('~')) && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char('=')) {
            property.m_mode = at('?') ? ObjectName::MatchMode::Wildcard : ObjectName::MatchMode::RegularExpression;
            m_pos += 2;
        } else {
            return fail(QStringLiteral("Expected '=', '?=' or '~=' after '%1' at column %2").arg(property.m_key).arg(m_pos + 1));
        }

        const int valueStart = m_pos;
        if (at('{')) {
            auto nested = std::make_shared<ObjectName>();
            if (!parseName(*nested, depth + 1))
                return false;
            property.m_kind = ObjectName::ValueKind::Name;
            property.m_name = nested;
        } else {
            bool symbolic = false;
            if (at('\'') || at('"')) {
                if (!parseQuoted(property.m_text, symbolic, property.m_key))
                    return false;
            } else {
                while (m_pos < m_text.size() && isBareValueChar(m_text.at(m_pos)))
                    ++m_pos;
                property.m_text = m_text.mid(valueStart, m_pos - valueStart);
                if (property.m_text.isEmpty())
                    return fail(QStringLiteral("Missing value of '%1' at column %2").arg(property.m_key).arg(valueStart + 1));
                // Example: a bare "parent=:main" is symbolic because its value starts with ':'.
                symbolic = property.m_text.startsWith(QLatin1Char(':'));
            }
            if (symbolic) {
                // ":" alone is refused whether bare or quoted; a quoted symbolic value keeps its
                // colon in m_text.
                if (property.m_text.size() < 2)
                    return fail(QStringLiteral("Empty symbolic name as value of '%1' at column %2").arg(property.m_key).arg(valueStart + 1));
                property.m_kind = ObjectName::ValueKind::SymbolicName;
            }
        }

        // Symbolic and nested values only allow '='.
        if (property.m_mode != ObjectName::MatchMode::Exact && property.m_kind != ObjectName::ValueKind::Text)
            return fail(QStringLiteral("Property '%1' names an object: only '=' applies (column %2)").arg(property.m_key).arg(valueStart + 1));
        if (property.m_mode == ObjectName::MatchMode::RegularExpression) {
            // Checked unanchored, so that the error offset counts in the user's pattern.
            const QRegularExpression plain(property.m_text);
            if (!plain.isValid())
                return fail(QStringLiteral("Invalid regular expression for '%1': %2 at offset %3 of the pattern")
                                .arg(property.m_key, plain.errorString())
                                .arg(plain.patternErrorOffset()));
            // Stored anchored, so the whole value must match, as with wildcards.
            property.m_pattern = QRegularExpression(QRegularExpression::anchoredPattern(property.m_text));
        }
        return true;
    }

    bool parseQuoted(QString &value, bool &symbolic, const QString &key)
    {
        // Either quote may open a value and the same one closes it; the other quote inside is
        // literal.
        const QChar quoteChar = m_text.at(m_pos);
        const int start = m_pos++;
        value.clear();
        symbolic = false;
        bool first = true;
        for (;;) {
            if (m_pos >= m_text.size())
                return fail(QStringLiteral("Unterminated value of '%1' starting at column %2").arg(key).arg(start + 1));
            const QChar c = m_text.at(m_pos++);
            if (c == quoteChar)
                return true;
            // Only an unescaped colon as the first character makes the value symbolic.
            if (c == QLatin1Char(':') && first)
                symbolic = true;
            first = false;
            if (c != QLatin1Char('\\')) {
                value += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return fail(QStringLiteral("Unterminated value of '%1' starting at column %2").arg(key).arg(start + 1));
            const QChar escaped = m_text.at(m_pos++);
            switch (escaped.unicode()) {
            case '\'': case '"': case '\\': case ':': value += escaped; break;
            case 'n': value += QLatin1Char('\n'); break;
            case 't': value += QLatin1Char('\t'); break;
            case 'r': value += QLatin1Char('\r'); break;
            default:
                return fail(QStringLiteral("Unknown escape '\\%1' in the value of '%2' at column %3 (write '\\\\' for a backslash)")
                                .arg(escaped)
                                .arg(key)
                                .arg(m_pos - 1));
            }
        }
    }

    // A reference: the text must outlive the parser, which parse() ensures by using it within one
    // expression.
    const QString &m_text;
    int m_pos = 0;
    QString m_error;
};

ObjectName::Property ObjectName::Property::text(const QString &key, const QString &value, MatchMode mode)
{
    Property property;
    property.m_key = key;
    property.m_mode = mode;
    property.m_text = value;
    // The pattern is not checked here; an invalid one makes matches return false.
    if (mode == MatchMode::RegularExpression)
        property.m_pattern = QRegularExpression(QRegularExpression::anchoredPattern(value));
    return property;
}

ObjectName::Property ObjectName::Property::symbolicName(const QString &key, const QString &symbolicName)
{
    Property property;
    property.m_key = key;
    property.m_kind = ValueKind::SymbolicName;
    // Ensures the leading colon, so "main" and ":main" give the same property.
    property.m_text = symbolicName.startsWith(QLatin1Char(':')) ? symbolicName : QLatin1Char(':') + symbolicName;
    return property;
}

ObjectName::Property ObjectName::Property::name(const QString &key, const ObjectName &name)
{
    Property property;
    property.m_key = key;
    property.m_kind = ValueKind::Name;
    property.m_name = std::make_shared<ObjectName>(name);
    return property;
}

QString ObjectName::Property::value() const
{
    // A nested name is reported as its canonical text.
    return m_kind == ValueKind::Name && m_name ? m_name->toString() : m_text;
}

bool ObjectName::Property::matches(const QString &actualValue) const
{
    switch (m_kind) {
    case ValueKind::SymbolicName:
        // A symbolic name compares literally with its ":name" text.
        return actualValue == m_text;
    case ValueKind::Name: {
        // The actual value is normalised first, so "{ b=1  a=2 }" matches a nested name holding
        // a=2 and b=1.
        const FunctionCallResult<QString> actual = normalise(actualValue);
        return actual.succeeded() && actual.value() == value();
    }
    case ValueKind::Text:
        break;
    }
    switch (m_mode) {
    case MatchMode::Exact: return actualValue == m_text;
    case MatchMode::Wildcard: return wildcardMatch(m_text, actualValue);
    case MatchMode::RegularExpression: return m_pattern.isValid() && m_pattern.match(actualValue).hasMatch();
    }
    return false;
}

QString ObjectName::Property::toString() const
{
    QString op = QStringLiteral("=");
    if (m_mode == MatchMode::Wildcard)
        op = QStringLiteral("?=");
    else if (m_mode == MatchMode::RegularExpression)
        op = QStringLiteral("~=");
    QString valueText;
    switch (m_kind) {
    // Plain text escapes a leading colon and a symbolic name does not, so each reparses as the
    // same kind.
    case ValueKind::Text: valueText = quote(m_text, true); break;
    case ValueKind::SymbolicName: valueText = quote(m_text, false); break;
    case ValueKind::Name: valueText = m_name ? m_name->toString() : QStringLiteral("{}"); break;
    }
    return m_key + op + valueText;
}

bool ObjectName::Property::operator==(const Property &other) const
{
    if (m_key != other.m_key || m_mode != other.m_mode || m_kind != other.m_kind)
        return false;
    if (m_kind == ValueKind::Name)
        return m_name && other.m_name ? *m_name == *other.m_name : m_name == other.m_name;
    return m_text == other.m_text;
}

FunctionCallResult<ObjectName> ObjectName::parse(const QString &text)
{
    return ObjectNameParser(text).parseWhole();
}

bool ObjectName::isMultiPropertyName(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Only the braces at both ends are checked; the text may still fail to parse.
    return trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('{')) && trimmed.endsWith(QLatin1Char('}'));
}

FunctionCallResult<QString> ObjectName::normalise(const QString &text)
{
    // Text without braces is returned unchanged, untrimmed.
    if (!isMultiPropertyName(text))
        return text;
    const FunctionCallResult<ObjectName> name = parse(text);
    if (name.failed())
        return FunctionCallResult<QString>::failure(name.errorText());
    return name.value().toString();
}

const ObjectName::Property *ObjectName::property(const QString &key) const
{
    for (const Property &property : m_properties) {
        if (property.key() == key)
            return &property;
    }
    return nullptr;
}

void ObjectName::setProperty(const Property &property)
{
    // Removing first keeps keys unique; the new property then goes before the first key that sorts
    // after it, so "name" lands between "type" and "text".
    removeProperty(property.key());
    auto position = std::find_if(m_properties.begin(), m_properties.end(),
                                 [&](const Property &existing) { return keyBefore(property.key(), existing.key()); });
    m_properties.insert(position, property);
}

void ObjectName::removeProperty(const QString &key)
{
    m_properties.erase(std::remove_if(m_properties.begin(), m_properties.end(),
                                      [&](const Property &property) { return property.key() == key; }),
                       m_properties.end());
}

QString ObjectName::value(const QString &key) const
{
    const Property *found = property(key);
    return found ? found->value() : QString();
}

bool ObjectName::matches(const QString &key, const QString &actualValue) const
{
    const Property *found = property(key);
    // A name without the key does not constrain that key, so any value matches.
    return !found || found->matches(actualValue);
}

QString ObjectName::toString() const
{
    QStringList parts;
    for (const Property &property : m_properties)
        parts << property.toString();
    return QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
}

} // namespace Pravik
