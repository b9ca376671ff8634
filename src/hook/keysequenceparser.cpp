/*
 * Turns a tester's script text into an ordered list of KeyStroke steps. Runs of plain characters
 * become text strokes, and a bracketed word such as "<Ctrl+A>" becomes one key stroke with
 * modifier flags. parse scans the text once and collects plain characters in a pending buffer,
 * which it flushes before each key stroke and at the end, so the strokes keep the order of the
 * text. Each bracket's content that passes looksLikeKeyName goes to parseKey. parseKey reads the
 * modifier words through modifierOf, maps tester spellings through aliases, and lets
 * QKeySequence's portable names decide the final key.
 */
#include "hook/keysequenceparser.h"
#include "hook/qtcompat.h"

#include <QHash>
#include <QKeySequence>
#include <QStringList>

namespace Pravik {

namespace {

// Bracket contents longer than this are never tried as key names; they fall back to literal text,
// whatever characters they hold.
constexpr int kMaxKeyNameLength = 40;

// Names testers write that Qt's portable key names spell differently.
const QHash<QString, QString> &aliases()
{
    // Keys are lowercase because parseKey looks up the lowercased name; the values are the
    // spellings QKeySequence::PortableText accepts. The table is built once, on the first call.
    static const QHash<QString, QString> s_aliases{
        {QStringLiteral("escape"), QStringLiteral("Esc")},
        {QStringLiteral("pageup"), QStringLiteral("PgUp")},
        {QStringLiteral("pagedown"), QStringLiteral("PgDown")},
        {QStringLiteral("control"), QStringLiteral("Ctrl")},
        {QStringLiteral("del"), QStringLiteral("Delete")},
        {QStringLiteral("insert"), QStringLiteral("Ins")},
        {QStringLiteral("enter"), QStringLiteral("Enter")},
        {QStringLiteral("return"), QStringLiteral("Return")},
        {QStringLiteral("less"), QStringLiteral("<")},
        {QStringLiteral("greater"), QStringLiteral(">")},
        {QStringLiteral("plus"), QStringLiteral("+")},
    };
    return s_aliases;
}

// Case is ignored, so "CTRL", "Control" and "ctrl" all give ControlModifier; *modifier is left
// untouched when false is returned.
bool modifierOf(const QString &word, int *modifier)
{
    const QString lower = word.toLower();
    if (lower == QLatin1String("ctrl") || lower == QLatin1String("control"))
        *modifier = Qt::ControlModifier;
    else if (lower == QLatin1String("shift"))
        *modifier = Qt::ShiftModifier;
    else if (lower == QLatin1String("alt"))
        *modifier = Qt::AltModifier;
    else if (lower == QLatin1String("meta"))
        *modifier = Qt::MetaModifier;
    else
        return false;
    return true;
}

// A bracket's content is a key name when it is a short word without spaces.
bool looksLikeKeyName(const QString &content)
{
    // "<>" is empty and so is typed as the two literal characters.
    if (content.isEmpty() || content.size() > kMaxKeyNameLength)
        return false;
    for (const QChar c : content) {
        // A "<" inside means the bracket spans earlier text: in "a<b<Tab>" the first bracket's
        // content is "b<Tab", so that "<" stays literal and the second "<" is still read as Tab.
        if (c.isSpace() || c == QLatin1Char('<'))
            return false;
    }
    return true;
}

} // namespace

bool KeySequenceParser::parseKey(const QString &name, int *key, int *modifiers)
{
    // "Ctrl++" names the plus key: the last part may itself be "+".
    QStringList parts = name.split(QLatin1Char('+'));
    // "Ctrl++" splits into "Ctrl", "" and ""; dropping the last part and setting the new last one
    // to "+" leaves "Ctrl" and "+".
    if (name.endsWith(QLatin1String("++"))) {
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    // A trailing single "+", as in "Ctrl+", leaves an empty last part and fails.
    if (parts.isEmpty() || parts.last().isEmpty())
        return false;
    int mods = 0;
    // Every part before the last must be a modifier word, so "Foo+A" fails; a repeated modifier
    // only ORs the same flag again.
    for (int i = 0; i < parts.size() - 1; ++i) {
        int modifier = 0;
        if (!modifierOf(parts.at(i), &modifier))
            return false;
        mods |= modifier;
    }
    QString keyName = parts.last();
    // Unknown names pass through with their original case for QKeySequence to judge.
    keyName = aliases().value(keyName.toLower(), keyName);
    int modifierOnly = 0;
    // A modifier given as the key itself yields that modifier's key code plus only the flags
    // before it: "Ctrl+Alt" gives Key_Alt with ControlModifier.
    if (modifierOf(keyName, &modifierOnly)) {
        static const QHash<int, int> s_modifierKeys{{Qt::ControlModifier, Qt::Key_Control},
                                                    {Qt::ShiftModifier, Qt::Key_Shift},
                                                    {Qt::AltModifier, Qt::Key_Alt},
                                                    {Qt::MetaModifier, Qt::Key_Meta}};
        *key = s_modifierKeys.value(modifierOnly);
        *modifiers = mods;
        return true;
    }
    const QKeySequence sequence = QKeySequence::fromString(keyName, QKeySequence::PortableText);
    // No key means the name was not recognised; more than one means the name spelled several keys.
    if (sequence.count() != 1)
        return false;
    const int combined = QtCompat::combinedKey(sequence, 0);
    // Strips the modifier bits that QtCompat::combinedKey folds into the key code, leaving only
    // the key.
    const int found = combined & ~int(Qt::KeyboardModifierMask);
    // A bare letter or digit reads as that key; anything with modifiers inside was not one name.
    if (found == 0 || found == Qt::Key_unknown || (combined & int(Qt::KeyboardModifierMask)) != 0)
        return false;
    *key = found;
    *modifiers = mods;
    return true;
}

FunctionCallResult<QVector<KeyStroke>> KeySequenceParser::parse(const QString &text)
{
    QVector<KeyStroke> strokes;
    QString pending;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            // "<<" is a literal "<", for text that must contain a bracketed word.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('<')) {
                // Both characters are consumed, so "a<<b>" types the text "a<b>" and "<b>" is
                // never looked at as a key.
                pending += c;
                i += 2;
                continue;
            }
            const int end = text.indexOf(QLatin1Char('>'), i + 1);
            // When no ">" follows, end is -1 and the content stays empty.
            const QString content = end > i ? text.mid(i + 1, end - i - 1) : QString();
            // Only the "<" is consumed, and scanning resumes right after it, so a later real
            // bracket can still be a key.
            if (end < 0 || !looksLikeKeyName(content)) {
                pending += c;
                ++i;
                continue;
            }
            KeyStroke stroke;
            // The reported position is the 1-based index of the opening "<".
            if (!parseKey(content, &stroke.key, &stroke.modifiers))
                return FunctionCallResult<QVector<KeyStroke>>::failure(
                    QStringLiteral("Unknown key <%1> at position %2 (write << for a literal <)").arg(content).arg(i + 1));
            // Pending text is flushed first so that the text typed before the key comes before it
            // in the list.
            if (!pending.isEmpty()) {
                strokes.append(KeyStroke{pending, 0, 0});
                pending.clear();
            }
            strokes.append(stroke);
            i = end + 1;
            continue;
        }
        pending += c;
        ++i;
    }
    if (!pending.isEmpty())
        strokes.append(KeyStroke{pending, 0, 0});
    return FunctionCallResult<QVector<KeyStroke>>(strokes);
}

} // namespace Pravik
