#include "shared/getopt.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

bool isTail(const QStringList &tail, const QStringList &tokens)
{
    if (tail.size() > tokens.size())
        return false;
    return tokens.mid(tokens.size() - tail.size()) == tail;
}

// Whatever was pushed back and taken again, the unread tokens are a tail of the input, or
// the text after "=" of one token followed by the tail after that token.
bool isRemainder(const QStringList &remaining, const QStringList &tokens)
{
    if (isTail(remaining, tokens))
        return true;
    if (remaining.isEmpty() || !isTail(remaining.mid(1), tokens))
        return false;
    const int splitIndex = tokens.size() - remaining.size();
    if (splitIndex < 0)
        return false;
    const QString &split = tokens.at(splitIndex);
    return split.contains(QLatin1Char('=')) && split.endsWith(QLatin1Char('=') + remaining.first());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(&discardMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the mode and which positional slots exist, so that every
    // combination is reachable from the corpus.
    const uint8_t mode = data[0];
    const bool stopAtSwitch = mode & 1;
    const bool requiredSlot = mode & 2;
    const bool optionalSlot = mode & 4;

    QStringList tokens;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    int start = 0;
    for (int i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest.at(i) == '\0' || rest.at(i) == '\n') {
            tokens.append(QString::fromUtf8(rest.constData() + start, i - start));
            start = i + 1;
        }
    }

    QString port;
    QString host;
    QString x;
    bool local = false;
    bool testsuite = false;
    QString random;
    QStringList tags;
    QStringList aut;
    QString argument;
    QString optionalArgument;

    Pravik::GetOpt getOpt(tokens);
    getOpt.addOption('p', QStringLiteral("port"), &port);
    getOpt.addOption(QStringLiteral("host"), &host);
    getOpt.addOption('x', QStringLiteral("x"), &x);
    getOpt.addSwitch(QStringLiteral("local"), &local);
    getOpt.addSwitch(QStringLiteral("testsuite"), &testsuite);
    getOpt.addOptionalOption(QStringLiteral("random"), &random, QStringLiteral("0"));
    getOpt.addRepeatableOption(QStringLiteral("tags"), &tags);
    getOpt.addVarLengthOption(QStringLiteral("aut"), &aut);
    if (requiredSlot)
        getOpt.addArgument(QStringLiteral("testcase"), &argument);
    if (optionalSlot)
        getOpt.addOptionalArgument(QStringLiteral("file"), &optionalArgument);

    const bool ok = getOpt.parse(stopAtSwitch);

    const QStringList remaining = getOpt.remainingArguments();
    if (!isRemainder(remaining, tokens))
        __builtin_trap();
    // A stop at a switch is the only successful parse that leaves tokens unread.
    if (ok && !stopAtSwitch && !remaining.isEmpty())
        __builtin_trap();
    if (ok && requiredSlot && !(stopAtSwitch && testsuite) && !(stopAtSwitch && local)
        && argument.isNull())
        __builtin_trap();
    for (const char *name : {"port", "p", "host", "x", "local", "testsuite", "random", "tags", "aut"})
        (void)getOpt.isSet(QString::fromLatin1(name));
    return 0;
}
