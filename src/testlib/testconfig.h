#pragma once

#include "shared/functioncallresult.h"
#include "testlib/testlibexport.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Pravik {

// The contents of a test case's config.xml.
struct TestConfig
{
    QString summary;     // one line naming what the test case checks
    QString description; // free text
    QStringList tags;
    QMap<QString, QString> properties;
};

// A test case without config.xml has an empty configuration; an unreadable or malformed
// file fails with "<path>:<line>:<column>: <reason>".
PRAVIK_TESTLIB_EXPORT FunctionCallResult<TestConfig> readTestConfig(const QString &path);

// The form the runner uses: the two texts a test result starts with. On failure both stay
// untouched and *error says why.
PRAVIK_TESTLIB_EXPORT bool tryReadTestConfig(const QString &path, QString *error, QString *summary, QString *description);

} // namespace Pravik
