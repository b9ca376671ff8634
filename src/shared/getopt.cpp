#include "shared/getopt.h"

#include <QtGlobal>

namespace Pravik {

namespace {

// A target left null means "absent", so whatever the parser stores must not be null, even
// when a caller hands in a null token or a null default.
QString presentValue(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

} // namespace

struct GetOpt::Input
{
    enum Type { LongOption, ShortOption, Plain, EndOfInput };

    Type type = EndOfInput;
    // The long name of an option, or the plain argument itself.
    QString text;
    QChar letter;
    // The token as it came off the stack, before any split at "=".
    QString asRead;
    // The text after "=" waits on top of the stack.
    bool split = false;
};

GetOpt::GetOpt(int argc, char **argv)
{
    if (!argv)
        return;
    for (int i = 1; i < argc; ++i)
        m_tokens.append(QString::fromLocal8Bit(argv[i]));
    m_stack.assign(m_tokens.crbegin(), m_tokens.crend());
}

GetOpt::GetOpt(const QStringList &tokens)
    : m_tokens(tokens)
    , m_stack(tokens.crbegin(), tokens.crend())
{
}

void GetOpt::addSwitch(const QString &name, bool *target)
{
    Option option;
    option.kind = Switch;
    option.name = name;
    option.target = target;
    addOptionRecord(option);
}

void GetOpt::addOption(const QString &name, QString *target)
{
    addOption(0, name, target);
}

void GetOpt::addOption(char shortLetter, const QString &name, QString *target)
{
    Option option;
    option.kind = Value;
    option.shortLetter = shortLetter;
    option.name = name;
    option.target = target;
    addOptionRecord(option);
}

void GetOpt::addOptionalOption(const QString &name, QString *target, const QString &defaultValue)
{
    Option option;
    option.kind = OptionalValue;
    option.name = name;
    option.target = target;
    option.defaultValue = defaultValue;
    addOptionRecord(option);
}

void GetOpt::addRepeatableOption(const QString &name, QStringList *target)
{
    Option option;
    option.kind = List;
    option.name = name;
    option.target = target;
    addOptionRecord(option);
}

void GetOpt::addVarLengthOption(const QString &name, QStringList *target)
{
    Option option;
    option.kind = Rest;
    option.name = name;
    option.target = target;
    addOptionRecord(option);
}

void GetOpt::addArgument(const QString &name, QString *target)
{
    *target = QString();
    m_argument = Option();
    m_argument.name = name;
    m_argument.target = target;
    ++m_argumentCount;
}

void GetOpt::addOptionalArgument(const QString &name, QString *target)
{
    *target = QString();
    m_optionalArgument = Option();
    m_optionalArgument.name = name;
    m_optionalArgument.target = target;
    ++m_optionalArgumentCount;
}

void GetOpt::addArgumentList(QStringList *target)
{
    target->clear();
    m_argumentList = target;
}

void GetOpt::addOptionRecord(const Option &option)
{
    switch (option.kind) {
    case Switch:
        *static_cast<bool *>(option.target) = false;
        break;
    case Value:
    case OptionalValue:
        *static_cast<QString *>(option.target) = QString();
        break;
    case List:
    case Rest:
        static_cast<QStringList *>(option.target)->clear();
        break;
    case None:
    case End:
        break;
    }
    m_options.push_back(option);
}

const GetOpt::Option *GetOpt::findLong(const QString &name) const
{
    for (const Option &option : m_options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

const GetOpt::Option *GetOpt::findShort(QChar letter) const
{
    // A zero letter means "no short form"; it must not match a letter that does not fit
    // into eight bits either.
    for (const Option &option : m_options) {
        if (option.shortLetter != 0 && QChar(QLatin1Char(option.shortLetter)) == letter)
            return &option;
    }
    return nullptr;
}

void GetOpt::markSeen(const Option &option)
{
    m_seen.insert(option.name, 1);
    if (option.shortLetter != 0)
        m_seen.insert(QString(QLatin1Char(option.shortLetter)), 1);
}

bool GetOpt::takePositional(const QString &token)
{
    const Option *slot = nullptr;
    if (m_argumentCount > 0)
        slot = &m_argument;
    else if (m_optionalArgumentCount > 0)
        slot = &m_optionalArgument;
    if (!slot) {
        if (m_argumentList)
            m_argumentList->append(presentValue(token));
        return true;
    }

    QString *target = static_cast<QString *>(slot->target);
    if (target->isNull()) {
        *target = presentValue(token);
        return true;
    }
    qWarning("Too many arguments after \"--%s\": \"%s\" and \"%s\"", qUtf8Printable(slot->name),
             qUtf8Printable(*target), qUtf8Printable(token));
    return false;
}

QString GetOpt::popToken()
{
    QString token = m_stack.back();
    m_stack.pop_back();
    return token;
}

void GetOpt::pushToken(const QString &token)
{
    m_stack.push_back(token);
}

GetOpt::Input GetOpt::classifyLong(const QString &token, const QString &nameWithValue)
{
    Input input;
    input.type = Input::LongOption;
    input.asRead = token;
    const int equals = nameWithValue.indexOf(QLatin1Char('='));
    if (equals < 0) {
        input.text = nameWithValue;
    } else {
        pushToken(nameWithValue.mid(equals + 1));
        input.text = nameWithValue.left(equals);
        input.split = true;
    }
    return input;
}

GetOpt::Input GetOpt::nextInput(bool restPending, bool valuePending)
{
    Input input;
    if (m_stack.empty())
        return input;

    const QString token = popToken();
    // Under a rest option or a pending value every token is plain; so is a lone "-".
    if (!restPending && !valuePending) {
        if (token.startsWith(QLatin1String("--")))
            return classifyLong(token, token.mid(2));
        if (token.size() > 1 && token.startsWith(QLatin1Char('-'))) {
            if (token.size() != 2)
                return classifyLong(token, token.mid(1));
            input.type = Input::ShortOption;
            input.letter = token.at(1);
            input.asRead = token;
            return input;
        }
    }
    input.type = Input::Plain;
    input.text = token;
    input.asRead = token;
    return input;
}

void GetOpt::takeTokenWhole(Input &input)
{
    // Whoever goes on with the token as read also owns the piece after "=": left on the
    // stack, it would be read a second time as a token of its own.
    if (input.split) {
        popToken();
        input.split = false;
    }
}

bool GetOpt::parse(bool stopAtSwitch)
{
    m_stack.assign(m_tokens.crbegin(), m_tokens.crend());

    enum class Pending { Nothing, ValueOption, OptionalValues };
    Pending pending = Pending::Nothing;
    Option pendingOption;
    bool pendingByLetter = false;

    for (;;) {
        Input input = nextInput(pendingOption.kind == Rest, pending == Pending::ValueOption);

        const Option *option = nullptr;
        if (input.type == Input::LongOption || input.type == Input::ShortOption) {
            option = input.type == Input::LongOption ? findLong(input.text) : findShort(input.letter);
            if (!option) {
                if (pendingOption.kind != Value && pendingOption.kind != List
                    && pendingOption.kind != Rest) {
                    if (input.type == Input::LongOption)
                        qWarning("Unknown option --%s", qUtf8Printable(input.text));
                    else // the letter need not fit into the eight bits of a %c
                        qWarning("Unknown option -%s", qUtf8Printable(QString(input.letter)));
                    return false;
                }
                // After a repeatable option's value an unknown dash token may be a
                // positional argument that happens to start with a dash.
                takeTokenWhole(input);
                input.type = Input::Plain;
                input.text = input.asRead;
            }
        }

        switch (pending) {
        case Pending::Nothing:
            if (option) {
                switch (option->kind) {
                case Switch:
                    *static_cast<bool *>(option->target) = true;
                    markSeen(*option);
                    break;
                case Value:
                case List:
                    pending = Pending::ValueOption;
                    pendingOption = *option;
                    pendingByLetter = input.type == Input::ShortOption;
                    markSeen(*option);
                    break;
                case OptionalValue:
                case Rest:
                    pending = Pending::OptionalValues;
                    pendingOption = *option;
                    markSeen(*option);
                    break;
                case None:
                case End:
                    break;
                }
            } else if (input.type == Input::Plain) {
                if (!takePositional(input.text))
                    return false;
            }
            break;

        case Pending::ValueOption:
            if (input.type == Input::EndOfInput) {
                const QString shownName = pendingByLetter
                    ? QString(QLatin1Char(pendingOption.shortLetter))
                    : pendingOption.name;
                qWarning("Expected an argument after '%s' option", qUtf8Printable(shownName));
                return false;
            }
            if (pendingOption.kind == Value) {
                *static_cast<QString *>(pendingOption.target) = presentValue(input.text);
                pendingOption = Option();
            } else {
                // The List record stays pending on purpose: see the unknown-option case.
                static_cast<QStringList *>(pendingOption.target)->append(input.text);
            }
            pending = Pending::Nothing;
            break;

        case Pending::OptionalValues:
            if (input.type == Input::Plain) {
                if (pendingOption.kind == OptionalValue) {
                    *static_cast<QString *>(pendingOption.target) = presentValue(input.text);
                    pending = Pending::Nothing;
                } else {
                    static_cast<QStringList *>(pendingOption.target)->append(input.text);
                }
                break;
            }
            if (pendingOption.kind == OptionalValue)
                *static_cast<QString *>(pendingOption.target) = presentValue(pendingOption.defaultValue);
            pending = Pending::Nothing;
            if (input.type != Input::EndOfInput) {
                takeTokenWhole(input);
                pushToken(input.asRead);
                // Not handled yet, so a switch read here must not end a stopAtSwitch parse.
                continue;
            }
            break;
        }

        if (input.type == Input::EndOfInput)
            break;
        if (stopAtSwitch && option && option->kind == Switch)
            return true;
    }

    if (m_argumentCount > 0 && static_cast<QString *>(m_argument.target)->isNull()) {
        qWarning("Lacking required argument");
        return false;
    }
    return true;
}

bool GetOpt::isSet(const QString &name) const
{
    return m_seen.contains(name);
}

QStringList GetOpt::remainingArguments() const
{
    // What is still on the stack: the tokens after the last one taken, as given. The one
    // exception is a switch written with a value, "--testsuite=s": its "s" is left for the
    // mode, exactly as after "--testsuite s".
    return QStringList(m_stack.crbegin(), m_stack.crend());
}

} // namespace Pravik
