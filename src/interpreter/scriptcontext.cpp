/*
 * Builds script call stacks. current() asks the running interpreter for its stack, and parseStack
 * turns the engine's stack text into file and line frames, skipping the interpreter's helper code
 * and remembering how each location string maps to a file.
 */
#include "interpreter/scriptcontext.h"

#include "interpreter/interpreter.h"

#include <QHash>
#include <QStringView>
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

namespace {

QString fileOfLocation(const QString &location)
{
    const QUrl url(location);
    QString file = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(location.toUtf8());
    if (file.startsWith(QLatin1String("file:")))
        file = file.mid(5);
    return file;
}

} // namespace

std::vector<LineInfo> ScriptContext::parseStack(const QString &stack, size_t limit)
{
    // Every script call reads the stack, whose few files recur: each location is turned into a
    // file once.
    static thread_local QHash<QString, QString> files;
    std::vector<LineInfo> frames;
    const QStringList lines = stack.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &frame : lines) {
        if (frames.size() >= limit)
            break;
        const int at = frame.indexOf(QLatin1Char('@'));
        const int colon = frame.lastIndexOf(QLatin1Char(':'));
        if (at < 0 || colon <= at)
            continue;
        bool ok = false;
        const int line = QStringView(frame).mid(colon + 1).toInt(&ok);
        const QString location = frame.mid(at + 1, colon - at - 1);
        if (!ok || location.isEmpty())
            continue;
        auto known = files.constFind(location);
        if (known == files.constEnd()) {
            if (files.size() >= 1024)
                files.clear();
            known = files.insert(location, fileOfLocation(location));
        }
        // Internal frames are dropped before they are added, so they do not use up the limit.
        if (known.value() == internalFileName())
            continue;
        frames.emplace_back(known.value(), line);
    }
    return frames;
}

} // namespace Pravik
