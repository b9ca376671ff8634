// Test data: datasets and copying data files into the application's working directory.

#include "interpreter/scriptapi.h"

namespace Pravik {

void registerTestDataFunctions(ScriptApi &api)
{
    // The dataset readers come with the test-data support; until then a call says so.
    for (const QString &name : {QStringLiteral("testData.dataset"), QStringLiteral("testData.field"),
                                QStringLiteral("testData.copy")}) {
        api.add(name, [](ApiCall &call) -> QJSValue {
            return call.error(QStringLiteral("not available in this build: test data support is missing"));
        });
    }
}

} // namespace Pravik
