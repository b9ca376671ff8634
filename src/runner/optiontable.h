#pragma once

#include "shared/getopt.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

// Whom a suite run passes an option of its command line on to.
enum OptionForwarding : unsigned {
    NotForwarded = 0,
    ToTestCases = 1, // the runner of every test case
    ToRecording = 2, // the runner that records a test case
    ToBoth = ToTestCases | ToRecording,
};

// One option of a mode's command line: its name and kind, the field of Values (what the
// command line gave) it fills, its lines in the usage text, and whether a suite run passes it
// on. A mode's table lists its options in the order of its usage text.
template <typename Values>
struct OptionRow
{
    const char *name;
    GetOpt::OptionKind kind; // None: the mode's positional argument
    bool Values::*flag;            // Switch
    QString Values::*text;         // None, Value, OptionalValue
    QStringList Values::*list;     // List, Rest
    unsigned forwarding;
    // The form passed on when it is not the option as given (a path made absolute, ...).
    QStringList (*forwardAs)(const Values &values);
    // Its lines in the mode's usage text, each ending in a line break; empty when the lines
    // of another option show it.
    const char *usage;
    const char *defaultValue; // OptionalValue: the value when the option stands alone
};

// The rows of a table, one function per kind; Values is given explicitly, so that a field of
// its base counts as its own.
template <typename Values>
OptionRow<Values> argument(const char *name, QString Values::*field, const char *usage)
{
    return {name, GetOpt::None, nullptr, field, nullptr, NotForwarded, nullptr, usage, nullptr};
}
template <typename Values>
OptionRow<Values> flagOption(const char *name, bool Values::*field, const char *usage,
                             unsigned forwarding = NotForwarded, QStringList (*forwardAs)(const Values &) = nullptr)
{
    return {name, GetOpt::Switch, field, nullptr, nullptr, forwarding, forwardAs, usage, nullptr};
}
template <typename Values>
OptionRow<Values> valueOption(const char *name, QString Values::*field, const char *usage,
                              unsigned forwarding = NotForwarded, QStringList (*forwardAs)(const Values &) = nullptr)
{
    return {name, GetOpt::Value, nullptr, field, nullptr, forwarding, forwardAs, usage, nullptr};
}
template <typename Values>
OptionRow<Values> optionalValueOption(const char *name, QString Values::*field, const char *valueAlone,
                                      const char *usage)
{
    return {name, GetOpt::OptionalValue, nullptr, field, nullptr, NotForwarded, nullptr, usage, valueAlone};
}
template <typename Values>
OptionRow<Values> listOption(const char *name, QStringList Values::*field, const char *usage,
                             unsigned forwarding = NotForwarded)
{
    return {name, GetOpt::List, nullptr, nullptr, field, forwarding, nullptr, usage, nullptr};
}
// Takes every word after it; passed on, it goes last.
template <typename Values>
OptionRow<Values> restOption(const char *name, QStringList Values::*field, const char *usage,
                             unsigned forwarding = NotForwarded, QStringList (*forwardAs)(const Values &) = nullptr)
{
    return {name, GetOpt::Rest, nullptr, nullptr, field, forwarding, forwardAs, usage, nullptr};
}

template <typename Values>
using OptionTable = std::vector<OptionRow<Values>>;

// Registers every option of the table with parser, each bound to its field of *values.
template <typename Values>
void addOptions(const OptionTable<Values> &table, GetOpt &parser, Values *values)
{
    for (const OptionRow<Values> &row : table) {
        const QString name = QLatin1String(row.name);
        switch (row.kind) {
        case GetOpt::None:
            parser.addArgument(name, &(values->*row.text));
            break;
        case GetOpt::Switch:
            parser.addSwitch(name, &(values->*row.flag));
            break;
        case GetOpt::Value:
            parser.addOption(name, &(values->*row.text));
            break;
        case GetOpt::OptionalValue:
            parser.addOptionalOption(name, &(values->*row.text), QLatin1String(row.defaultValue));
            break;
        case GetOpt::List:
            parser.addRepeatableOption(name, &(values->*row.list));
            break;
        case GetOpt::Rest:
            parser.addVarLengthOption(name, &(values->*row.list));
            break;
        case GetOpt::End:
            break;
        }
    }
}

// The mode's options as its usage text shows them, one line each after five blanks.
template <typename Values>
QString optionUsage(const OptionTable<Values> &table)
{
    QString text;
    for (const OptionRow<Values> &row : table) {
        const QStringList lines = QString::fromLatin1(row.usage).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            text += QLatin1String("     ") + line + QLatin1Char('\n');
    }
    return text;
}

// What a suite run passes on to the runners named by to: the options that take the rest of the
// line (rest true) or all the others, in the order of the table.
template <typename Values>
QStringList forwardedOptions(const OptionTable<Values> &table, const Values &values, unsigned to, bool rest = false)
{
    QStringList arguments;
    for (const OptionRow<Values> &row : table) {
        if (!(row.forwarding & to) || (row.kind == GetOpt::Rest) != rest)
            continue;
        if (row.forwardAs) {
            arguments << row.forwardAs(values);
            continue;
        }
        const QString option = QLatin1String("--") + QLatin1String(row.name);
        switch (row.kind) {
        case GetOpt::Switch:
            if (values.*row.flag)
                arguments << option;
            break;
        case GetOpt::Value:
        case GetOpt::OptionalValue:
            if (!(values.*row.text).isEmpty())
                arguments << option << values.*row.text;
            break;
        case GetOpt::List:
            for (const QString &value : values.*row.list)
                arguments << option << value;
            break;
        case GetOpt::Rest:
            if (!(values.*row.list).isEmpty())
                arguments << option << values.*row.list;
            break;
        case GetOpt::None:
        case GetOpt::End:
            break;
        }
    }
    return arguments;
}

} // namespace Pravik
