#include "interpreter/eventrecorder.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/objectmap.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <cstdio>
#include <cstdint>

// Recorded events come from the application: object names, event names and texts are the
// application's. Whatever they hold, the script recorded from them is JavaScript that parses,
// so nothing recorded can end a string early or add code of its own.
//
// Input: one event a line, fields separated by tabs: application id, object name, event
// name, then key and value pairs. A line "start<TAB>id" records the start of an application.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_recordedscript";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    Pravik::ObjectMap map;
    Pravik::EventRecorder recorder;
    recorder.setObjectMap(&map);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 2 && fields.at(0) == QLatin1String("start")) {
            recorder.recordEvent(Pravik::EventData::applicationStarted(fields.at(1).toInt()));
            continue;
        }
        if (fields.size() < 3)
            continue;
        QVariantMap arguments;
        for (int i = 3; i + 1 < fields.size(); i += 2)
            arguments.insert(fields.at(i), fields.at(i + 1));
        recorder.recordEvent(Pravik::EventData(Pravik::EventData::Type::UserEvent, fields.at(0).toInt(), fields.at(1),
                                               fields.at(2), arguments));
    }
    // Compiled, never run: a function expression around the whole script.
    QJSEngine engine;
    const QJSValue parsed = engine.evaluate(QStringLiteral("(function () {\n") + recorder.script() + QStringLiteral("\n})"));
    if (parsed.isError() && parsed.property(QStringLiteral("name")).toString() == QLatin1String("SyntaxError")) {
        std::fprintf(stderr, "%s\n--- in ---\n%s\n", qUtf8Printable(parsed.toString()), qUtf8Printable(recorder.script()));
        __builtin_trap();
    }
    return 0;
}
