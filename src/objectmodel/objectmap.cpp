/*
 * Keeps a sorted map from symbolic names to real names, filled from files, strings or single adds.
 * Every entry is checked so that the line format can hold it, and multi-property real names are
 * stored in ObjectName's canonical text. A load parses into a temporary map and merges it only
 * when every line passes, so a failure leaves the entries untouched; each failure is also kept in
 * m_errorString and copied to the optional errorText. resolve expands symbolic names recursively
 * into one ObjectName, sharing a Resolving state that holds the chain of names being expanded and
 * a property budget, and bounding nesting depth.
 */
#include "objectmodel/objectmap.h"

#include "objectmodel/objectname.h"
#include "shared/filereplacement.h"

#include <QFile>

namespace Pravik {

namespace {

// Written at the top by toString; load skips it again because it starts with '#'.
const QLatin1String Header("# Pravik object map: one entry a line, \"symbolic name = real name\"\n");

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

QString ObjectMap::checkSymbolicName(const QString &symbolicName)
{
    // Rejects anything not opening with ':' as well as a lone ':'.
    if (!symbolicName.startsWith(QLatin1Char(':')) || symbolicName.size() < 2)
        return QStringLiteral("Symbolic name '%1' must be ':' followed by a name").arg(symbolicName);
    // '=' and tab split a line into its two halves, line breaks end it, and braces and quotes
    // delimit values inside multi-property names.
    static const QString forbidden = QStringLiteral("=\t\r\n{}'\"");
    for (const QChar c : symbolicName) {
        if (forbidden.contains(c))
            return QStringLiteral("Symbolic name '%1' must not contain '=', braces, quotes, tabs or line breaks").arg(symbolicName);
    }
    // Leading blanks are already ruled out by the ':' test, so this catches trailing ones; load
    // trims its symbolic half, so such a name would change on reload.
    if (symbolicName.trimmed() != symbolicName)
        return QStringLiteral("Symbolic name '%1' must not end in blanks").arg(symbolicName);
    return QString();
}

QString ObjectMap::checkRealName(const QString &realName, QString *canonical)
{
    // Trimmed because load passes everything after the separator, including the blank after "=".
    const QString trimmed = realName.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Empty real name");
    if (hasLineBreak(trimmed))
        return QStringLiteral("Real name must not contain line breaks");
    // Anything that opens with a brace is meant as a multi-property name and must be one.
    if (!trimmed.startsWith(QLatin1Char('{'))) {
        // A plain real name is stored as its trimmed text, without parsing.
        if (canonical)
            *canonical = trimmed;
        return QString();
    }
    const FunctionCallResult<ObjectName> name = ObjectName::parse(trimmed);
    if (name.failed())
        return QStringLiteral("Invalid real name %1: %2").arg(trimmed, name.errorText());
    // The canonical text puts "type" first, then the other keys in order, with values quoted:
    // "{text=OK type=QPushButton}" is stored as "{type='QPushButton' text='OK'}".
    if (canonical)
        *canonical = name.value().toString();
    return QString();
}

bool ObjectMap::add(const QString &symbolicName, const QString &realName, QString *errorText)
{
    QString problem = checkSymbolicName(symbolicName);
    QString canonical;
    if (problem.isEmpty())
        problem = checkRealName(realName, &canonical);
    if (!problem.isEmpty())
        return reportError(problem, errorText);
    // insert replaces an entry with the same symbolic name.
    m_entries.insert(symbolicName, canonical);
    return true;
}

QString ObjectMap::symbolicName(const QString &realName) const
{
    // Normalising the query lets spellings that differ in key order, spacing or quoting match the
    // stored canonical text; an unparsable query is compared as given, untrimmed.
    const FunctionCallResult<QString> normalised = ObjectName::normalise(realName.trimmed());
    const QString wanted = normalised.succeeded() ? normalised.value() : realName;
    // A linear scan in key order, so the first matching symbolic name wins.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.value() == wanted)
            return it.key();
    }
    return QString();
}

bool ObjectMap::reportError(const QString &message, QString *errorText)
{
    m_errorString = message;
    if (errorText)
        *errorText = message;
    return false;
}

bool ObjectMap::loadFromFile(const QString &fileName, QString *errorText)
{
    if (fileName.isEmpty())
        return reportError(QStringLiteral("No object map file given"), errorText);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return reportError(QStringLiteral("Cannot read object map %1: %2").arg(fileName, file.errorString()), errorText);
    // The whole file is read and then decoded as UTF-8; a leading byte-order mark is dropped
    // later, in load.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return reportError(QStringLiteral("Cannot read object map %1: %2").arg(fileName, file.errorString()), errorText);
    return load(QString::fromUtf8(bytes), fileName, errorText);
}

bool ObjectMap::loadFromString(const QString &text, QString *errorText)
{
    return load(text, QString(), errorText);
}

bool ObjectMap::load(const QString &text, const QString &source, QString *errorText)
{
    auto where = [&](int line) {
        return source.isEmpty() ? QStringLiteral("line %1").arg(line) : QStringLiteral("%1:%2").arg(source).arg(line);
    };
    QMap<QString, QString> loaded;
    QMap<QString, int> lineOf;
    // Lines are split on '\n' only; the '\r' of CRLF files is cut per line just below.
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    for (int index = 0; index < int(lines.size()); ++index) {
        const int lineNumber = index + 1;
        QString line = lines.at(index).toString();
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A byte-order mark can only open the first line.
        if (index == 0 && line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        const QString trimmed = line.trimmed();
        // Only a '#' as the first non-blank character makes a comment; a '#' later in the line is
        // part of the entry.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;

        const int tab = line.indexOf(QLatin1Char('\t'));
        const int equals = line.indexOf(QLatin1Char('='));
        QString symbolic;
        QString real;
        // Whichever separator comes first splits the line, so later '=' or tab characters stay in
        // the real name: ":a = {text='x=y'}" splits at index 3 into ":a" and " {text='x=y'}".
        if (tab >= 0 && (equals < 0 || tab < equals)) {
            symbolic = line.left(tab).trimmed();
            real = line.mid(tab + 1);
        } else if (equals >= 0) {
            symbolic = line.left(equals).trimmed();
            real = line.mid(equals + 1);
        } else {
            return reportError(QStringLiteral("%1: Expected \"symbolic name = real name\", found '%2'").arg(where(lineNumber), trimmed),
                               errorText);
        }
        QString problem = checkSymbolicName(symbolic);
        QString canonical;
        if (problem.isEmpty())
            problem = checkRealName(real, &canonical);
        if (!problem.isEmpty())
            return reportError(QStringLiteral("%1: %2").arg(where(lineNumber), problem), errorText);
        // A duplicate within one text is an error, whereas a clash with an existing entry is a
        // replacement at the merge.
        if (lineOf.contains(symbolic))
            return reportError(QStringLiteral("%1: Symbolic name %2 appears twice (first on line %3)")
                                   .arg(where(lineNumber), symbolic)
                                   .arg(lineOf.value(symbolic)),
                               errorText);
        lineOf.insert(symbolic, lineNumber);
        loaded.insert(symbolic, canonical);
    }
    // Merge only after every line has passed.
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        m_entries.insert(it.key(), it.value());
    // A successful load clears an earlier error.
    m_errorString.clear();
    return true;
}

// The symbolic names on the way down (to catch names that refer to themselves) and what is
// left of the property budget.
struct ObjectMap::Resolving
{
    // Holds only the symbolic names currently being expanded; each is popped on return, so the
    // same name may appear in sibling properties without counting as a cycle.
    QStringList chain;
    int budget = MaximumResolvedProperties;
};

FunctionCallResult<ObjectName> ObjectMap::resolve(const QString &name) const
{
    // Each top-level call gets a fresh chain and budget; depth 1 is the outermost name.
    Resolving state;
    return resolve(name.trimmed(), state, 1);
}

// depth is the level the name takes in the result; the result must stay a name that its own
// text can express.
FunctionCallResult<ObjectName> ObjectMap::resolve(const QString &name, Resolving &state, int depth) const
{
    if (depth > ObjectName::MaximumNesting)
        return FunctionCallResult<ObjectName>::failure(
            QStringLiteral("%1 resolves to a name that nests deeper than %2 levels").arg(name).arg(ObjectName::MaximumNesting));
    QString realName = name;
    const bool symbolic = name.startsWith(QLatin1Char(':'));
    if (symbolic) {
        // With ":a" standing for "{child=:b}" and ":b" for "{parent=:a}", resolving ":a" pushes
        // ":a", expands ":b" at depth 2, pushes it, and then meets ":a" in the chain.
        if (state.chain.contains(name))
            return FunctionCallResult<ObjectName>::failure(
                QStringLiteral("Symbolic name %1 refers to itself through %2").arg(name, state.chain.join(QLatin1String(" -> "))));
        if (!m_entries.contains(name))
            return FunctionCallResult<ObjectName>::failure(QStringLiteral("Unknown symbolic name %1").arg(name));
        realName = m_entries.value(name);
        // An alias adds no nesting, so it resolves at the same depth; pushing the name first makes
        // ":x = :y" with ":y = :x" fail as a cycle.
        if (realName.startsWith(QLatin1Char(':'))) { // an alias of another symbolic name
            state.chain.append(name);
            FunctionCallResult<ObjectName> aliased = resolve(realName, state, depth);
            state.chain.removeLast();
            return aliased;
        }
    }
    // Only multi-property names can be resolved; a plain real name or unknown text fails here.
    if (!realName.startsWith(QLatin1Char('{')))
        return FunctionCallResult<ObjectName>::failure(
            symbolic ? QStringLiteral("Symbolic name %1 stands for '%2', which is no multi-property name").arg(name, realName)
                     : QStringLiteral("'%1' is no multi-property name").arg(realName));
    FunctionCallResult<ObjectName> parsed = ObjectName::parse(realName);
    if (parsed.failed())
        return parsed;
    ObjectName resolved = parsed.takeValue();
    // The name stays on the chain while its own properties are expanded, which is what detects
    // indirect self-reference.
    if (symbolic)
        state.chain.append(name);
    QString error;
    const bool ok = resolveProperties(resolved, state, depth, &error);
    if (symbolic)
        state.chain.removeLast();
    if (!ok)
        return FunctionCallResult<ObjectName>::failure(error);
    return resolved;
}

bool ObjectMap::resolveProperties(ObjectName &name, Resolving &state, int depth, QString *errorText) const
{
    const QVector<ObjectName::Property> properties = name.properties(); // setProperty changes the list
    // The budget is charged for each level's properties before descending: three properties that
    // each refer to a four-property name cost 3 + 3×4 = 15.
    state.budget -= properties.size();
    if (state.budget < 0) {
        *errorText = QStringLiteral("The name resolves to more than %1 properties").arg(MaximumResolvedProperties);
        return false;
    }
    for (const ObjectName::Property &property : properties) {
        if (property.kind() == ObjectName::ValueKind::SymbolicName) {
            const FunctionCallResult<ObjectName> nested = resolve(property.value(), state, depth + 1);
            if (nested.failed()) {
                *errorText = QStringLiteral("Property '%1': %2").arg(property.key(), nested.errorText());
                return false;
            }
            // The resolved name replaces the symbolic one under the same key; setProperty
            // reinserts it in sorted position.
            name.setProperty(ObjectName::Property::name(property.key(), nested.value()));
        } else if (property.kind() == ObjectName::ValueKind::Name && property.nestedName()) {
            // Checked before descending because resolveProperties does not test depth itself.
            if (depth + 1 > ObjectName::MaximumNesting) {
                *errorText = QStringLiteral("Property '%1' resolves to a name that nests deeper than %2 levels")
                                 .arg(property.key())
                                 .arg(ObjectName::MaximumNesting);
                return false;
            }
            ObjectName nested = *property.nestedName();
            if (!resolveProperties(nested, state, depth + 1, errorText))
                return false;
            name.setProperty(ObjectName::Property::name(property.key(), nested));
        }
    }
    return true;
}

QString ObjectMap::toString() const
{
    QString text = Header;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        text += it.key() + QLatin1String(" = ") + it.value() + QLatin1Char('\n');
    return text;
}

bool ObjectMap::saveToFile(const QString &fileName, QString *errorText) const
{
    // A separate lambda because reportError is not const, while m_errorString is mutable and may
    // be set here.
    auto failWith = [&](const QString &message) {
        m_errorString = message;
        if (errorText)
            *errorText = message;
        return false;
    };
    QString reason;
    // The file is written from the same text that toString gives, encoded as UTF-8.
    if (!FileReplacement::replace(fileName, toString().toUtf8(), &reason))
        return failWith(QStringLiteral("Cannot write object map %1: %2").arg(fileName, reason));
    m_errorString.clear();
    return true;
}

} // namespace Pravik
