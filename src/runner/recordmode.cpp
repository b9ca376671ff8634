// The --record driver: records the AUTs that run already (see Recorder).

#include "runner/interactivemodes.h"

#include "objectmodel/inspector.h"
#include "runner/console.h"
#include "runner/recorder.h"
#include "shared/getopt.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <utility>

namespace Pravik {

namespace {

class DelegateScope
{
public:
    explicit DelegateScope(Runner *runner) { Inspector::self()->setEventNotifyDelegate(runner); }
    ~DelegateScope()
    {
        Inspector::self()->setEventNotifyDelegate(nullptr);
        Inspector::self()->setRecording(false);
    }
    DelegateScope(const DelegateScope &) = delete;
    DelegateScope &operator=(const DelegateScope &) = delete;
};

} // namespace

int runRecordMode(const QStringList &arguments)
{
    QString lang, objectMap, outFile, suiteDir;
    QStringList autIds, autUris, testData;
    bool disableEventCompression = false, disableTimeSync = false, recordStart = false, useScriptedObjectMap = false,
         useWaitFor = false;

    GetOpt parser(arguments);
    const std::pair<const char *, QString *> values[] = {
        {"lang", &lang}, {"objectmap", &objectMap}, {"outfile", &outFile}, {"suitedir", &suiteDir}};
    for (const auto &value : values)
        parser.addOption(QLatin1String(value.first), value.second);
    parser.addRepeatableOption(QStringLiteral("autid"), &autIds);
    parser.addRepeatableOption(QStringLiteral("aut"), &autUris);
    parser.addRepeatableOption(QStringLiteral("testdata"), &testData);
    const std::pair<const char *, bool *> switches[] = {
        {"disableEventCompression", &disableEventCompression},
        {"disableTimeSync", &disableTimeSync},
        {"recordStart", &recordStart},
        {"useScriptedObjectMap", &useScriptedObjectMap},
        {"useWaitFor", &useWaitFor},
    };
    for (const auto &flag : switches)
        parser.addSwitch(QLatin1String(flag.first), flag.second);
    if (!parser.parse())
        return -1;

    if (outFile.isEmpty()) {
        std::fprintf(stderr, "Need to specify a snippet file for recording.\n");
        return -1;
    }
    const QString snippetFile = QDir::current().absoluteFilePath(outFile);
    if (autIds.isEmpty() && autUris.isEmpty()) {
        std::fprintf(stderr, "Need to specify at least one autid or aut URI\n");
        return -1;
    }
    Runner::setUseWaitFor(useWaitFor);
    Runner::setUseScriptedObjectMap(useScriptedObjectMap);
    Recorder recorder(snippetFile);
    if (!suiteDir.isEmpty()) {
        QString error;
        if (!recorder.runner().readSuiteConf(QDir(QDir::current().absoluteFilePath(suiteDir)), &error)) {
            Console::printError(error);
            return 1;
        }
    }
    if (!objectMap.isEmpty())
        recorder.runner().setObjectMapFileName(objectMap);
    recorder.runner().setDisableTimeSynchronization(disableTimeSync);
    recorder.runner().setDisableEventCompression(disableEventCompression);
    if (!lang.isEmpty())
        recorder.runner().setRecordingLanguage(lang);
    else if (recorder.runner().recordingLanguage().isEmpty())
        recorder.runner().setRecordingLanguage(QStringLiteral("js"));
    if (!testData.isEmpty())
        recorder.runner().setTestData(testData);
    recorder.addAutIds(autIds);
    try {
        recorder.addAutUris(autUris);
    } catch (const std::exception &error) {
        Console::printError(QString::fromLocal8Bit(error.what()));
        return 1;
    }
    recorder.setRecordStart(recordStart);
    const DelegateScope delegate(&recorder.runner());
    return recorder.runner().exec();
}

} // namespace Pravik
