/*
 * Answers the query modes from what the runner knows by itself: usage text, fixed version strings,
 * the capability list and the script languages that load. Each mode ignores its arguments and
 * settings, prints to standard output through Console (or, for the languages, an XML document
 * written straight to stdout) and returns 0, or 1 when standard output cannot be opened or
 * written. The capability table is shared by runCapabilitiesMode and runnerCapabilities, so both
 * always give the same names in the same order.
 */
#include "runner/querymodes.h"

#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scriptlanguageplugin.h"
#include "runner/console.h"
#include "runner/usage.h"

#include <QFile>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <cstdio>

namespace Pravik {

namespace {

// What this runner supports, for IDEs that adapt to the runner they find. Ended by null.
const char *const s_capabilities[] = {
    "ResultDirOption",
    "ScriptLanguagesSwitchSupported",
    "RecorderSupportsRecordStart",
    "MaskEditorSupported",
    "StartAppSupportsAttach",
    "HandlesEmptyArgsCorrectly",
    "SetBrowserPathCommand",
    "SetAUTPMTimeoutSupported",
    "MultiReportGenerators",
    "TableVPs",
    "SpyParentCommand",
    "SpyReloadOMCommand",
    "RunnerSupportsDeviceOption",
    "RunnerSupportsInteractiveOption",
    "HighlightObject",
    "InspectorIDECapabilities",
    "InspectorExtendedMethodList",
    "ProvideSafariOnWindowsPath",
    "BDDSupport",
    "WaitForSupportsCallablePyJs",
    "RunnerSupportsSkippedTestCase",
    "RunnerSupportsScriptArguments",
    "RunnerSupportsJson1ReportGen",
    "ServerInfoCommaSeparatedList",
    "WebHookSupportsStartBrowser",
    "AppInspectorSupportsInspecting",
    "AppStarterExitsAfterPMTimeout",
    "DumpObjects",
    "DaredVPs",
    "SupportsWaitForObjectExists",
    "PickCommandIgnoresModeParameter",
    "InspectorSupportsGrabOptions",
    "RunnerSupportsRetryAbortTimeoutArguments",
    "RunnerSupportsRandomArgument",
    "SupportsDebuggerReturn",
    "SupportsRemoteBrowserExtensionFunctions",
    "ScriptedObjectMaps",
    "VisualLookup",
    "StartBrowserWithoutArgument",
    "Xml33Support",
    "ImageLookupTool",
    "iOSSimulatorDevices",
    "ObjectMapToolBatch",
    "ServerListenFile",
    "DaredVPRegularExpressions",
    "HasFeatureFileTemplate",
    "VisualSearchRange",
    "SupportsOCR",
    "Xml34Support",
    "GrabWidgetRestrictToWindow",
    "ResultBayReportGenerator",
    "ExtendedOCROptions",
    "RemoteControl",
    "RemoteCapabilities",
    "Xml35Support",
    "AutURISupport",
    nullptr,
};

} // namespace

QStringList runnerCapabilities()
{
    QStringList names;
    // Walks the table up to its null end; the null itself is never appended.
    for (const char *const *capability = s_capabilities; *capability; ++capability)
        names.append(QLatin1String(*capability));
    return names;
}

int runHelpMode(const QStringList &, const ProcessSettings &)
{
    Console::printOutput(usageText());
    return 0;
}

int runVersionMode(const QStringList &, const ProcessSettings &)
{
    // The version is a fixed string printed on its own line.
    Console::printOutput(QStringLiteral("7.1.0\n"));
    return 0;
}

int runToolsVersionMode(const QStringList &, const ProcessSettings &)
{
    Console::printOutput(QStringLiteral("5\n"));
    return 0;
}

int runCapabilitiesMode(const QStringList &, const ProcessSettings &)
{
    QString text;
    // Each name is followed by a comma, the last one too: two names "A" and "B" would print
    // "A,B,\n".
    for (const char *const *capability = s_capabilities; *capability; ++capability)
        text += QLatin1String(*capability) + QLatin1Char(',');
    Console::printOutput(text + QLatin1Char('\n'));
    return 0;
}

int runScriptLanguagesMode(const QStringList &, const ProcessSettings &)
{
    QFile out;
    // The QFile wraps the process's stdout stream, and DontCloseHandle keeps stdout open when the
    // QFile goes out of scope at the end of the mode.
    if (!out.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        Console::printError(QStringLiteral("Could not open standard output for writing"));
        return 1;
    }
    QXmlStreamWriter xml(&out);
    // Auto formatting puts each element on its own indented line.
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("languages"));
    for (const ScriptLanguageInformation &language : ScriptLanguageInformation::knownLanguages()) {
        // A language whose plugin reports an error message is left out of the list, so the list
        // names only languages whose plugin loaded without one.
        const ScriptLanguagePlugin plugin(language);
        if (!plugin.lastErrorMessage().isEmpty())
            continue;
        xml.writeStartElement(QStringLiteral("language"));
        xml.writeAttribute(QStringLiteral("name"), language.name());
        xml.writeAttribute(QStringLiteral("extension"), language.extension());
        // The installprefix child element is written only when the language has a prefix;
        // otherwise the language element stays empty apart from its attributes.
        if (!language.installPrefix().isEmpty())
            xml.writeTextElement(QStringLiteral("installprefix"), language.installPrefix());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // An IDE reading a truncated list would silently lose languages: a failed write fails.
    if (xml.hasError() || !out.flush()) {
        Console::printError(QStringLiteral("Could not write to standard output"));
        return 1;
    }
    return 0;
}

} // namespace Pravik
