#pragma once

#include "interpreter/interpreterexport.h"
#include "testlib/lineinfo.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Pravik {

// Where the running script is: the statement being run and the calls that led there,
// innermost first. Frames of the interpreter's own helper code are left out.
class PRAVIK_INTERPRETER_EXPORT ScriptContext
{
public:
    ScriptContext() = default;
    explicit ScriptContext(std::vector<LineInfo> callStack);

    // The context of the running interpreter; invalid when no script code is running.
    static ScriptContext current();

    bool isValid() const { return !m_callStack.empty(); }
    LineInfo lineInfo() const { return m_callStack.empty() ? LineInfo() : m_callStack.front(); }
    const std::vector<LineInfo> &callStack() const { return m_callStack; }

    // Reads the engine's stack text ("function@url:line" per line, innermost first), up to
    // limit frames.
    static std::vector<LineInfo> parseStack(const QString &stack, size_t limit = SIZE_MAX);
    // The name under which the interpreter's helper code runs; never shown to users.
    static QString internalFileName();

private:
    std::vector<LineInfo> m_callStack;
};

} // namespace Pravik
