// Loading a settings file against the floor of reading its lines at all.

#include "ratioreporter.h"

#include "shared/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// A server.ini as large as a busy installation's: many applications and wrappers.
QString writeLargeSettingsFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("server.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    QTextStream out(&file);
    out << "[General]\n";
    // 2000 application lines under [General], then 20 groups of 100 wrapper lines each, so the
    // file holds 4021 lines in all.
    for (int i = 0; i < 2000; ++i)
        out << "AUTs/app" << i << " = \"/opt/apps/app" << i << "/bin\"\n";
    for (int group = 0; group < 20; ++group) {
        out << "[Group" << group << "]\n";
        for (int i = 0; i < 100; ++i)
            out << "Wrappers/app" << i << " = \"Qt\",\"Web\"\n";
    }
    return path;
}

const QTemporaryDir &benchDir()
{
    // Static, so the folder and the file written into it last for the whole process and every
    // iteration reads the same file.
    static QTemporaryDir dir;
    return dir;
}

const QString &settingsPath()
{
    // Written only on the first call; later calls and both benchmarks reuse this path.
    static const QString path = writeLargeSettingsFile(benchDir());
    return path;
}

void readLinesBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(settingsPath());
        file.open(QIODevice::ReadOnly | QIODevice::Text);
        QTextStream in(&file);
        int lines = 0;
        while (!in.atEnd()) {
            // Trimming each line gives the baseline the least per-line work a parser must also do.
            benchmark::DoNotOptimize(in.readLine().trimmed());
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(readLinesBaseline);

void loadSettings(benchmark::State &state)
{
    for (auto _ : state) {
        Pravik::Settings settings(settingsPath());
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(loadSettings);

} // namespace

// Reports loadSettings over readLinesBaseline, the cost of parsing beyond bare reading.
PRAVIK_BENCHMARK_MAIN_WITH_RATIOS({"loadSettings", "readLinesBaseline"})
