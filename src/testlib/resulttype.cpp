/*
 * Maps each ResultType to a lower-case identifier for machine-readable reports and a label for
 * people, through one table whose row position is the enum's number. find() checks the range with
 * isKnown() and then indexes the table. identifier() and label() fall back to a numbered
 * placeholder for a value outside the table, and fromIdentifier() searches the table from the top.
 */
#include "testlib/resulttype.h"

#include <iterator>

namespace Pravik::ResultTypes {

namespace {

struct TypeName
{
    ResultType type;
    const char *identifier;
    const char *label;
};

// Indexed by the enum's value.
const TypeName s_names[] = {
    {ResultType::Pass, "pass", "PASS"},
    {ResultType::EndOfTest, "endoftest", "End of test"},
    {ResultType::Fail, "fail", "FAIL"},
    {ResultType::ExpectedFail, "expectedfail", "XFAIL"},
    {ResultType::UnexpectedPass, "unexpectedpass", "XPASS"},
    {ResultType::Warning, "warning", "WARNING"},
    {ResultType::Log, "log", "LOG"},
    {ResultType::Skipped, "skipped", "SKIPPED"},
    {ResultType::Fatal, "fatal", "FATAL"},
    {ResultType::Error, "error", "ERROR"},
    {ResultType::SectionStart, "sectionstart", "START SECTION"},
    {ResultType::SectionEnd, "sectionend", "END SECTION"},
    {ResultType::Attachment, "attachment", "ATTACHMENT"},
};

const TypeName *find(ResultType type)
{
    const int index = static_cast<int>(type);
    // A value outside 0..12, such as 13 arriving from another process, gets null here rather than
    // reading past the table.
    return isKnown(index) ? &s_names[index] : nullptr;
}

} // namespace

bool isKnown(int value)
{
    return value >= 0 && value < static_cast<int>(std::size(s_names));
}

bool isFailure(ResultType type)
{
    return type == ResultType::Fail || type == ResultType::UnexpectedPass || isError(type);
}

bool isError(ResultType type)
{
    return type == ResultType::Error || type == ResultType::Fatal;
}

QString identifier(ResultType type)
{
    const TypeName *name = find(type);
    // An unknown type 13 reads "type13", so a report still shows which number arrived.
    return name ? QString::fromLatin1(name->identifier)
                : QStringLiteral("type%1").arg(static_cast<int>(type));
}

QString label(ResultType type)
{
    const TypeName *name = find(type);
    return name ? QString::fromLatin1(name->label)
                : QStringLiteral("TYPE %1").arg(static_cast<int>(type));
}

// The comparison is exact, so "PASS" or "Pass" is not found; on false, *type is left as it was.
bool fromIdentifier(const QString &text, ResultType *type)
{
    for (const TypeName &name : s_names) {
        if (text == QLatin1String(name.identifier)) {
            *type = name.type;
            return true;
        }
    }
    return false;
}

} // namespace Pravik::ResultTypes
