#pragma once

#include <QCoreApplication>

namespace Pravik::Testing {

// QJSEngine wants an application object; the test programs have no main() of their own.
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "interpreterdata_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace Pravik::Testing
