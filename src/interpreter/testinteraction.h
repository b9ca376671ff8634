#pragma once

#include "interpreter/interpreterexport.h"

#include <QString>

class QIODevice;

namespace Pravik {

// Whether a person sits at the runner (the --interactive switch). Interactive verifications
// then ask that person on standard input instead of failing straight away.
class PRAVIK_INTERPRETER_EXPORT TestInteraction
{
public:
    enum class Answer { NotAsked, Yes, No };

    static void setInteractive(bool interactive);
    static bool isInteractive();

    // Writes the question with " [y/n] " to standard output and reads the answer from
    // standard input. NotAsked when not interactive; No at the end of input or after
    // MaximumAttempts answers that are neither yes nor no.
    static Answer ask(const QString &question);
    // The same on the given devices, whether interactive or not.
    static Answer ask(const QString &question, QIODevice &input, QIODevice &output);

    static constexpr int MaximumAttempts = 3;
};

} // namespace Pravik
