// Finding the suite's files by kind: scripts to source or import, test data to read.

#include "interpreter/interpreter.h"
#include "interpreter/scriptapi.h"
#include "interpreter/testdata.h"

#include <QDir>
#include <QFileInfo>

namespace Pravik {

// Registers findFile(where, name), which returns the cleaned absolute path of the first regular
// file named name in the folders chosen by where, or raises a lookup error.
void registerFileFunctions(ScriptApi &api)
{
    api.add(QStringLiteral("findFile"), [](ApiCall &call) -> QJSValue {
        QString where, name;
        // A failed check has already raised its script error, so an undefined result is returned.
        if (!call.atMost(2) || !call.string(0, "where", &where) || !call.string(1, "name", &name))
            return QJSValue();
        // The name is checked before it is joined to any folder, and a problem is reported against
        // argument 1.
        if (const QString problem = checkTestDataName(name); !problem.isEmpty())
            return call.typeError(QStringLiteral("%1: %2").arg(ApiCall::describe(1, "name"), problem));
        const QDir testCase = call.ip()->testCaseDirectory();
        QStringList folders;
        if (where == QLatin1String("scripts")) {
            // The test case's own scripts first, then the suite's shared ones.
            folders = QStringList{testCase.absolutePath(), testCase.absoluteFilePath(QStringLiteral("../shared/scripts"))};
        } else if (where == QLatin1String("testdata")) {
            // Test data is looked up in the case's own testdata folder, then in the suite's shared
            // one.
            folders = QStringList{testCase.absoluteFilePath(QStringLiteral("testdata")),
                       testCase.absoluteFilePath(QStringLiteral("../shared/testdata"))};
        } else {
            // An unknown value is echoed in the error, cut to 60 characters.
            return call.rangeError(QStringLiteral("%1 must be \"scripts\" or \"testdata\", not \"%2\"")
                                       .arg(ApiCall::describe(0, "where"), where.left(60)));
        }
        // The first folder holding the file wins, so a case's own file shadows a shared one with
        // the same name.
        for (const QString &folder : qAsConst(folders)) {
            const QFileInfo file(QDir(folder).filePath(name));
            if (file.isFile())
                return QDir::cleanPath(file.absoluteFilePath());
        }
        // The error lists each searched folder with its "../" resolved, so
        // ".../case/../shared/scripts" is shown as ".../shared/scripts".
        QStringList searched;
        for (const QString &folder : qAsConst(folders))
            searched.append(QDir::cleanPath(folder));
        return call.lookupError(QStringLiteral("no file '%1' in %2").arg(name, searched.join(QStringLiteral(", "))));
    });
}

} // namespace Pravik
