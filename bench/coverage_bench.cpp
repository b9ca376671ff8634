// Exporting a coverage store against the floor of writing the same XML with QXmlStreamWriter
// directly, at 10 000 and 100 000 elements: the ratio export/direct (goal: at most 2) and how
// the export grows (export100k / export10k: 10 is linear).
//
// Each element looks like one of a real interface: a type, a real name, two superclasses, a
// geometry, a text and two events. The store is filled from coverage records outside the
// timing; the timed part is what the runner does at the end of a test case: collect the roots,
// write coverage_N.xml, discard the store.

#include "ratioreporter.h"

#include "runner/uicoveragestores.h"
#include "shared/uiabstraction/recordwriter.h"
#include "shared/uiabstraction/uielement.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <map>
#include <vector>

namespace {

using namespace Pravik;
using namespace Pravik::UIAbstraction;

// Elements 0, 1000, 2000 … are windows and all others are buttons, so 10 000 elements give 10
// windows and 9 990 buttons.
constexpr int ChildrenPerWindow = 1000;

const QTemporaryDir &benchDir()
{
    // A single temporary folder serves every benchmark in the process and is removed when the
    // program exits; both the export and the direct writer put their files in it.
    static QTemporaryDir dir;
    return dir;
}

// The records of a store of `count` elements: windows of ChildrenPerWindow buttons each.
const std::vector<std::pair<StreamType, QByteArray>> &records(int count)
{
    // Building the records once per count keeps repeated iterations cheap; references into a
    // std::map stay valid when later counts are inserted.
    static std::map<int, std::vector<std::pair<StreamType, QByteArray>>> cache;
    // operator[] inserts an empty vector for a new count, so an empty list means it has not been
    // built yet.
    auto &list = cache[count];
    if (!list.empty())
        return list;
    // This holds the id of the most recent window, and each button becomes its child; element 0 is
    // a window, so it is set before the first button needs it.
    QString window;
    for (int i = 0; i < count; ++i) {
        UIElement element(QStringLiteral("element-%1").arg(i));
        const bool isWindow = i % ChildrenPerWindow == 0;
        element.className = isWindow ? QStringLiteral("QMainWindow") : QStringLiteral("QPushButton");
        element.setStandardType(StandardType(isWindow ? QStringLiteral("window") : QStringLiteral("button")));
        element.realName = QStringLiteral("{type='QPushButton' text='Button %1'}").arg(i);
        element.superclasses = QStringList{QStringLiteral("QAbstractButton"), QStringLiteral("QWidget")};
        element.setWindowNode(isWindow);
        // The position wraps on each axis, for example i = 1234 gives x 434 and y 34, with the
        // size fixed at 80x30.
        element.setGeometry({QRect(i % 800, i % 600, 80, 30), false});
        element.setText(QStringLiteral("Button %1").arg(i));
        element.registerEvent(UIEvent(QStringLiteral("clicked")));
        element.registerEvent(UIEvent(QStringLiteral("toggled")));
        // The clicked count cycles through 0, 1 and 2, while toggled keeps no usage; the direct
        // writer writes the same values.
        element.setUsage(UIEvent(QStringLiteral("clicked")), i % 3);
        // Each element yields one ElementAdded record, and each button also yields a ChildAdded
        // record, so 10 000 elements give 19 990 records.
        list.emplace_back(StreamType::ElementAdded, RecordWriter::elementAdded(element));
        if (isWindow)
            window = element.id();
        else
            list.emplace_back(StreamType::ChildAdded, RecordWriter::childAdded(window, element.id()));
    }
    return list;
}

void exportStore(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString directory = benchDir().path();
    for (auto _ : state) {
        // A fresh store is filled in every iteration because exporting it discards it, and the
        // filling stays outside the timed part.
        state.PauseTiming();
        UiCoverageStores stores;
        // Every record goes to store 1, which is the store exported below.
        for (const auto &[type, payload] : records(count))
            stores.receive(1, type, payload);
        state.ResumeTiming();
        const UiCoverageStores::ExportResult result = stores.exportStore(1, directory);
        // A failed export stops the loop, so no timing is reported for a broken run.
        if (!result.error.isEmpty()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
    }
}

// The same document, written from plain values: no elements, no store.
void writeXmlDirectly(benchmark::State &state)
{
    const int count = int(state.range(0));
    // Every iteration overwrites the same file, because Truncate empties it first.
    const QString path = benchDir().filePath(QStringLiteral("direct.xml"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(2);
        xml.writeStartDocument(QStringLiteral("1.0"));
        xml.writeStartElement(QStringLiteral("ui"));
        xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        xml.writeStartElement(QStringLiteral("execution"));
        xml.writeStartElement(QStringLiteral("state"));
        // This loop writes the same nesting as the store: each window holds a children element
        // with its buttons inside it.
        for (int i = 0; i < count; ++i) {
            const bool isWindow = i % ChildrenPerWindow == 0;
            // A new window first closes the previous window's children and then that window;
            // window 0 has nothing before it.
            if (isWindow && i > 0) {
                xml.writeEndElement(); // children
                xml.writeEndElement(); // window
            }
            xml.writeStartElement(QStringLiteral("element"));
            xml.writeAttribute(QStringLiteral("id"), QStringLiteral("element-%1").arg(i));
            xml.writeAttribute(QStringLiteral("type"), isWindow ? QStringLiteral("window") : QStringLiteral("button"));
            xml.writeAttribute(QStringLiteral("class"), isWindow ? QStringLiteral("QMainWindow") : QStringLiteral("QPushButton"));
            xml.writeTextElement(QStringLiteral("realname"), QStringLiteral("{type='QPushButton' text='Button %1'}").arg(i));
            xml.writeStartElement(QStringLiteral("superclass"));
            xml.writeTextElement(QStringLiteral("class"), QStringLiteral("QAbstractButton"));
            xml.writeTextElement(QStringLiteral("class"), QStringLiteral("QWidget"));
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("abstractProperties"));
            xml.writeStartElement(QStringLiteral("visual"));
            // isTopLevel is 1 only for windows, just as setWindowNode(isWindow) is for the
            // records.
            xml.writeAttribute(QStringLiteral("isTopLevel"), isWindow ? QStringLiteral("1") : QStringLiteral("0"));
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("geometry"));
            xml.writeAttribute(QStringLiteral("isRelative"), QStringLiteral("0"));
            xml.writeTextElement(QStringLiteral("x"), QString::number(i % 800));
            xml.writeTextElement(QStringLiteral("y"), QString::number(i % 600));
            xml.writeTextElement(QStringLiteral("height"), QStringLiteral("30"));
            xml.writeTextElement(QStringLiteral("width"), QStringLiteral("80"));
            xml.writeEndElement();
            xml.writeTextElement(QStringLiteral("text"), QStringLiteral("Button %1").arg(i));
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("coveragedata"));
            xml.writeStartElement(QStringLiteral("coverage"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("clicked"));
            // The character data here is the usage count, i % 3, set for clicked in records().
            xml.writeCharacters(QString::number(i % 3));
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("coverage"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("toggled"));
            xml.writeCharacters(QStringLiteral("0"));
            xml.writeEndElement();
            xml.writeEndElement();
            // A window leaves its element open with a children element inside it, while a button
            // closes its element at once.
            if (isWindow)
                xml.writeStartElement(QStringLiteral("children"));
            else
                xml.writeEndElement();
        }
        // writeEndDocument closes every element still open, which is how the last window, its
        // children, state, execution and ui get closed.
        xml.writeEndDocument();
        file.close();
    }
}

// Both sizes run for each benchmark so that the growth ratio can be computed; times are reported
// in milliseconds.
BENCHMARK(exportStore)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(writeXmlDirectly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

// The pairs give export over direct at 10 000 and at 100 000, then each benchmark's 100 000 time
// over its 10 000 time, where 10 means linear growth.
PRAVIK_BENCHMARK_MAIN_WITH_RATIOS({"exportStore/10000", "writeXmlDirectly/10000"},
                                  {"exportStore/100000", "writeXmlDirectly/100000"},
                                  {"exportStore/100000", "exportStore/10000"},
                                  {"writeXmlDirectly/100000", "writeXmlDirectly/10000"})
