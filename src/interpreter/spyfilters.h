#pragma once

#include "interpreter/interpreterexport.h"
#include "shared/functioncallresult.h"

#include <QRegularExpression>
#include <QString>
#include <QVector>

namespace Pravik {

// The names the application inspector leaves out of its object, property and method lists.
// A filter file holds one pattern a line, matched against the whole name, case-sensitive:
//
//     # a comment; blank lines are ignored
//     qt_*                 wildcard: * any text, ? one character
//     re:^_q_[a-z]+$       regular expression
//     !qt_spinbox_lineedit a name that matches is shown after all
//     \!important          a backslash takes the next character literally
//
// Lines are read in order and the last one that matches decides. See docs/spy-filters.md.
class PRAVIK_INTERPRETER_EXPORT SpyFilterList
{
public:
    struct Filter
    {
        QRegularExpression pattern;
        bool exception = false; // "!": shows what earlier lines hide
    };

    bool isEmpty() const { return m_filters.isEmpty(); }
    int size() const { return m_filters.size(); }
    const QVector<Filter> &filters() const { return m_filters; }

    // sourceName names the text in errors ("file:line: ...").
    static FunctionCallResult<SpyFilterList> fromText(const QString &text, const QString &sourceName = QString());

private:
    QVector<Filter> m_filters;
};

// spyfilters.txt in the user settings directory.
PRAVIK_INTERPRETER_EXPORT QString defaultSpyFiltersFileName();
// Reads the filter file; a missing file is an empty list, not an error.
PRAVIK_INTERPRETER_EXPORT FunctionCallResult<SpyFilterList> loadSpyFilters(const QString &fileName);
// The default file; on an error the list is empty and error says why.
PRAVIK_INTERPRETER_EXPORT SpyFilterList loadSpyFilters(QString *error = nullptr);
// Whether name is to be left out.
PRAVIK_INTERPRETER_EXPORT bool filterListMatch(const SpyFilterList &filters, const QString &name);

} // namespace Pravik
