// The --record driver: records the AUTs that run already (see Recorder).

#include "runner/interactivemodes.h"

#include "objectmodel/inspector.h"
#include "platform/consolesignalhandler.h"
#include "runner/console.h"
#include "runner/inspectordelegatescope.h"
#include "runner/recorder.h"
#include "runner/optiontables.h"
#include "shared/getopt.h"

#include <QDir>

#include <cstdio>
#include <exception>

namespace Pravik {

int runRecordMode(const QStringList &arguments, const ProcessSettings &process)
{
    RecordArguments given;
    GetOpt parser(arguments);
    addOptions(recordOptionTable(), parser, &given);
    if (!parser.parse())
        return -1;

    if (given.outFile.isEmpty()) {
        std::fprintf(stderr, "Need to specify a snippet file for recording.\n");
        return -1;
    }
    // The output file and the suite directory are both taken relative to the current directory.
    const QString snippetFile = QDir::current().absoluteFilePath(given.outFile);
    if (given.autIds.isEmpty() && given.autUris.isEmpty()) {
        std::fprintf(stderr, "Need to specify at least one autid or aut URI\n");
        return -1;
    }
    // The settings are changed in a copy before the Recorder is built, since the Recorder takes
    // them when it is constructed.
    ProcessSettings settings = process;
    settings.useWaitFor = given.useWaitFor;
    settings.useScriptedObjectMap = given.useScriptedObjectMap;
    Recorder recorder(snippetFile, 0, settings);
    // suite.conf is read before the options are applied, so options given on the command line
    // override its values.
    if (!given.suiteDir.isEmpty()) {
        QString error;
        if (!recorder.session().readSuiteConf(QDir(QDir::current().absoluteFilePath(given.suiteDir)), &error)) {
            Console::printError(error);
            return 1;
        }
    }
    if (!given.objectMap.isEmpty())
        recorder.session().configuration().objectMapFileName = given.objectMap;
    recorder.session().configuration().disableTimeSynchronization = given.disableTimeSync;
    recorder.session().configuration().disableEventCompression = given.disableEventCompression;
    // The language comes from the option if given, else from suite.conf, else it is "js".
    if (!given.lang.isEmpty())
        recorder.session().configuration().recordingLanguage = given.lang;
    else if (recorder.session().configuration().recordingLanguage.isEmpty())
        recorder.session().configuration().recordingLanguage = QStringLiteral("js");
    // Test data given on the command line replaces that of suite.conf; without it the suite's list
    // is kept.
    if (!given.testData.isEmpty())
        recorder.session().configuration().testData = given.testData;
    recorder.addAutIds(given.autIds);
    // AUT ids are added first; a bad URI then throws, and the run ends with 1 before anything is
    // started.
    try {
        recorder.addAutUris(given.autUris);
    } catch (const std::exception &error) {
        Console::printError(QString::fromLocal8Bit(error.what()));
        return 1;
    }
    recorder.setRecordStart(given.recordStart);
    // The recorder turns recording on once it has an application.
    const InspectorDelegateScope delegate(recorder.session(), false);
    // Ctrl+C or a kill keeps what was recorded so far, as "endrecord" would.
    Platform::ConsoleSignalHandler consoleSignals;
    // The handler lives until exec() returns, so a signal at any point of the run goes to
    // interrupt.
    consoleSignals.setAction([&recorder] { recorder.interrupt(); });
    return recorder.session().exec();
}

} // namespace Pravik
