/*
 * Aims the file-writing report generators at files named "results" inside the result directory, so
 * a run given only a folder still gets its reports there.
 */
#include "runner/reportgeneratorlist.h"

#include "runner/console.h"

#include <QDir>

namespace Pravik {

QStringList reportGeneratorsForResultDirectory(const QStringList &generators, const QString &resultDirectory)
{
    // Without a result directory the generators keep whatever targets they already name.
    if (resultDirectory.isEmpty())
        return generators;

    const QString base = QDir(resultDirectory).filePath(QStringLiteral("results"));
    if (generators.isEmpty()) {
        Console::printError(QStringLiteral("No report generator version specified. Defaulted to xml2.2"));
        return {QStringLiteral("xml2.2,") + base + QStringLiteral(".xml")};
    }

    static const QStringList xmlGenerators = {
        QStringLiteral("xml"),    QStringLiteral("xml2"),     QStringLiteral("xml2.1"),
        QStringLiteral("xml2.2"), QStringLiteral("xmljunit"), QStringLiteral("junit"),
    };
    QStringList rewritten;
    rewritten.reserve(generators.size());
    for (const QString &generator : generators) {
        // Only bare names match: "xml2,own.xml" is passed on unchanged. With resultDirectory "/r",
        // ["xml2", "xls", "html"] becomes ["xml2,/r/results.xml", "xls,/r/results.xls", "html"].
        if (xmlGenerators.contains(generator))
            rewritten << generator + QLatin1Char(',') + base + QStringLiteral(".xml");
        else if (generator == QLatin1String("xls"))
            rewritten << generator + QLatin1Char(',') + base + QStringLiteral(".xls");
        else
            rewritten << generator;
    }
    return rewritten;
}

} // namespace Pravik
