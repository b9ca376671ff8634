#pragma once

#include "shared/sharedexport.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

// The command-line parser of every runner mode. Each registered option is bound to a
// variable of the caller's, which registration resets (false, null string, empty list) and
// parse() fills, so a target still null after parsing means the option was absent.
//
// Its grammar differs from getopt(3) on purpose: a value option always takes the next token,
// even one starting with a dash; "-name" with more than one letter is a long option; after a
// repeatable option has taken a value, unknown option-like tokens pass as plain arguments;
// a rest option swallows every following token. Problems are reported as Qt warnings.
class PRAVIK_SHARED_EXPORT GetOpt
{
public:
    enum OptionKind {
        None = 0, // also the positional argument slots
        End = 1,  // end of input, never registered
        Switch = 2,
        Value = 3,
        OptionalValue = 4,
        List = 5,
        Rest = 6,
    };

    // Takes the tokens from argv without the program name.
    GetOpt(int argc, char **argv);
    // Takes the tokens unchanged.
    explicit GetOpt(const QStringList &tokens);

    void addSwitch(const QString &name, bool *target);
    void addOption(const QString &name, QString *target);
    void addOption(char shortLetter, const QString &name, QString *target);
    // Takes the next token when it is a plain argument, else uses defaultValue.
    void addOptionalOption(const QString &name, QString *target, const QString &defaultValue);
    void addRepeatableOption(const QString &name, QStringList *target);
    // Collects every token that follows it.
    void addVarLengthOption(const QString &name, QStringList *target);
    // A positional argument that must be given once; name appears in the warnings.
    void addArgument(const QString &name, QString *target);
    void addOptionalArgument(const QString &name, QString *target);
    // Every positional argument, any number of them (with no single argument registered).
    void addArgumentList(QStringList *target);

    // With stopAtSwitch, returns right after the first switch it reads.
    bool parse(bool stopAtSwitch = false);

    // name is a long name or the one-character string of a short letter.
    bool isSet(const QString &name) const;
    // The tokens not yet consumed, as given; after stopping at "--mode=value" the value
    // comes first.
    QStringList remainingArguments() const;

private:
    struct Option
    {
        OptionKind kind = None;
        char shortLetter = 0;
        QString name;
        void *target = nullptr;
        QString defaultValue;
    };

    struct Input;

    void addOptionRecord(const Option &option);
    const Option *findLong(const QString &name) const;
    const Option *findShort(QChar letter) const;
    void markSeen(const Option &option);
    bool takePositional(const QString &token);

    Input nextInput(bool restPending, bool valuePending);
    Input classifyLong(const QString &token, const QString &nameWithValue);
    void takeTokenWhole(Input &input);
    QString popToken();
    void pushToken(const QString &token);

    std::vector<Option> m_options;
    QMap<QString, int> m_seen;
    QStringList m_tokens;
    // The back is the top: the next token to read.
    std::vector<QString> m_stack;
    Option m_argument;
    int m_argumentCount = 0;
    Option m_optionalArgument;
    int m_optionalArgumentCount = 0;
    QStringList *m_argumentList = nullptr;
};

} // namespace Pravik
