#include "interpreter/scriptcontext.h"

#include "interpreter/interpreter.h"

#include <QUrl>

namespace Pravik {

ScriptContext::ScriptContext(std::vector<LineInfo> callStack)
    : m_callStack(std::move(callStack))
{
}

ScriptContext ScriptContext::current()
{
    Interpreter *ip = Interpreter::self();
    return ip ? ScriptContext(ip->currentCallStack()) : ScriptContext();
}

QString ScriptContext::internalFileName()
{
    return QStringLiteral("<pravik>");
}

std::vector<LineInfo> ScriptContext::parseStack(const QString &stack)
{
    std::vector<LineInfo> frames;
    const QStringList lines = stack.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &frame : lines) {
        const int at = frame.indexOf(QLatin1Char('@'));
        const int colon = frame.lastIndexOf(QLatin1Char(':'));
        if (at < 0 || colon <= at)
            continue;
        bool ok = false;
        const int line = frame.mid(colon + 1).toInt(&ok);
        const QString location = frame.mid(at + 1, colon - at - 1);
        if (!ok || location.isEmpty())
            continue;
        const QUrl url(location);
        QString file = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(location.toUtf8());
        if (file.startsWith(QLatin1String("file:")))
            file = file.mid(5);
        if (file == internalFileName())
            continue;
        frames.emplace_back(file, line);
    }
    return frames;
}

} // namespace Pravik
