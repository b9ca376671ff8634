/*
 * Finds the test script of a test case directory. It lists the files named test.* in that
 * directory, drops test.feature, and takes the first one whose language ScriptLanguageInformation
 * recognises. Each outcome other than a single clear match is printed on standard error.
 */
#include "runner/testscriptdiscovery.h"

#include "interpreter/scriptlanguageinformation.h"
#include "runner/console.h"

#include <QDir>
#include <QFileInfo>

namespace Pravik {

bool discoverTestScript(const QString &directory, TestScript *script)
{
    const QDir dir(directory);
    // Case-sensitive: "Test.js" is no test script.
    QStringList names = dir.entryList({QStringLiteral("test.*")}, QDir::Files | QDir::CaseSensitive, QDir::Unsorted);
    names.removeAll(QStringLiteral("test.feature"));
    if (names.isEmpty()) {
        Console::printError(QStringLiteral("No test script found in test case directory ") + directory);
        return false;
    }

    for (const QString &name : names) {
        const QFileInfo file(dir.absoluteFilePath(name));
        // Files whose language is not recognised are skipped, for example test.txt.
        const ScriptLanguageInformation *language = ScriptLanguageInformation::forFile(file);
        if (!language)
            continue;
        script->path = file.absoluteFilePath();
        script->language = language;
        // The note lists every candidate, including those in no known language.
        if (names.size() > 1)
            Console::printError(QStringLiteral("Found multiple test scripts in directory ") + directory
                                + QStringLiteral(": (") + names.join(QLatin1Char(','))
                                + QStringLiteral("); Will use '") + script->path
                                + QStringLiteral("' to execute the test."));
        return true;
    }

    // Reached only when none of the candidates was in a known language.
    Console::printError(QStringLiteral("No suitable test script found in test case directory ") + directory
                        + QStringLiteral(": ") + names.join(QLatin1Char(',')));
    return false;
}

} // namespace Pravik
