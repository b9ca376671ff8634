#include "interpreter/testinteraction.h"

#include <QFile>
#include <QIODevice>

#include <atomic>
#include <cstdio>

namespace Pravik {

namespace {

std::atomic<bool> s_interactive{false};

} // namespace

void TestInteraction::setInteractive(bool interactive)
{
    s_interactive = interactive;
}

bool TestInteraction::isInteractive()
{
    return s_interactive;
}

TestInteraction::Answer TestInteraction::ask(const QString &question)
{
    if (!isInteractive())
        return Answer::NotAsked;
    fflush(stdout);
    QFile input;
    QFile output;
    // Unbuffered, so that nothing beyond the answer is taken from the stream that the
    // debugger and the interactive modes read as well.
    if (!input.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered) || !output.open(stdout, QIODevice::WriteOnly))
        return Answer::No;
    return ask(question, input, output);
}

TestInteraction::Answer TestInteraction::ask(const QString &question, QIODevice &input, QIODevice &output)
{
    QByteArray prompt = question.toLocal8Bit() + " [y/n] ";
    for (int attempt = 0; attempt < MaximumAttempts; ++attempt) {
        output.write(prompt);
        if (auto *file = qobject_cast<QFileDevice *>(&output))
            file->flush();
        // A line longer than this is no answer; the rest of it is read as the next try.
        const QByteArray line = input.readLine(256);
        if (line.isEmpty())
            return Answer::No;
        const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return Answer::Yes;
        if (answer == QLatin1String("n") || answer == QLatin1String("no"))
            return Answer::No;
        prompt = "Please answer y or n. " + question.toLocal8Bit() + " [y/n] ";
    }
    return Answer::No;
}

} // namespace Pravik
