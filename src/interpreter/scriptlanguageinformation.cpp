/*
 * Describes the supported script languages through one static table and finds an entry in it by a
 * user-written name or identifier, or by a file's extension. Both lookups scan knownLanguages() in
 * table order and return a pointer into that function-local static vector, which lives until the
 * process ends; null means no entry matched.
 */
#include "interpreter/scriptlanguageinformation.h"

#include <QFileInfo>

namespace Pravik {

ScriptLanguageInformation::ScriptLanguageInformation(const QString &name, const QString &identifier,
                                                     const QString &extension,
                                                     const QString &installPrefix)
    : m_name(name)
    , m_identifier(identifier)
    , m_extension(extension)
    , m_installPrefix(installPrefix)
{
}

const QVector<ScriptLanguageInformation> &ScriptLanguageInformation::knownLanguages()
{
    // The one place where a supported language is added.
    static const QVector<ScriptLanguageInformation> languages = {
        ScriptLanguageInformation(QStringLiteral("JavaScript"), QStringLiteral("javascript"), QStringLiteral("js")),
        ScriptLanguageInformation(QStringLiteral("Python"), QStringLiteral("python"), QStringLiteral("py")),
    };
    return languages;
}

const ScriptLanguageInformation *ScriptLanguageInformation::forLanguageName(const QString &name)
{
    // Either field may match, without case, so "PYTHON" and "javascript" both find their entry;
    // the first match in table order wins.
    for (const ScriptLanguageInformation &language : knownLanguages()) {
        if (language.name().compare(name, Qt::CaseInsensitive) == 0
            || language.identifier().compare(name, Qt::CaseInsensitive) == 0)
            return &language;
    }
    return nullptr;
}

const ScriptLanguageInformation *ScriptLanguageInformation::forFile(const QFileInfo &file)
{
    // suffix() is the text after the last dot, so "a.tar.js" gives "js"; a name without a dot
    // gives an empty suffix, which no listed extension equals.
    const QString suffix = file.suffix();
    for (const ScriptLanguageInformation &language : knownLanguages()) {
        if (language.extension().compare(suffix, Qt::CaseInsensitive) == 0)
            return &language;
    }
    return nullptr;
}

} // namespace Pravik
