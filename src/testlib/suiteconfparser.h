#pragma once

#include "testlib/testlibexport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

struct SuiteConfEntry
{
    QString key;
    QString value; // unquoted
    int line = 0;
};

// The syntax of suite.conf: one KEY=value per line, blank lines and lines starting with
// "#" ignored, blanks around key and value dropped. A value in double quotes keeps its
// blanks and knows the escapes \" \\ \n and \t. Keys are letters, digits and "_.-@/";
// a key given twice is an error. What the keys mean is TestSuite's business.
class PRAVIK_TESTLIB_EXPORT SuiteConfParser
{
public:
    struct Result
    {
        std::vector<SuiteConfEntry> entries;
        // Each "<path>:<line>: <reason>"; the entries hold the lines that were fine.
        QStringList errors;
    };

    static Result parse(const QByteArray &data, const QString &path);

    static bool isValidKey(const QString &key);
    // Splits launcher arguments: blanks separate words, double quotes group them and are
    // dropped, empty words vanish.
    static QStringList splitWords(const QString &text);
    // A comma-separated list such as WRAPPERS=Qt, Web: items trimmed, empty ones dropped.
    static QStringList splitList(const QString &value);
};

} // namespace Pravik
