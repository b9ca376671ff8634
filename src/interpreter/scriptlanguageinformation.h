#pragma once

#include "interpreter/interpreterexport.h"

#include <QString>
#include <QVector>

class QFileInfo;

namespace Pravik {

// What the tools know about one script language: its name as users write it ("JavaScript"),
// its identifier for settings and recordings, the extension of its script files and the
// folder its runtime support is installed in (empty when it needs none).
class PRAVIK_INTERPRETER_EXPORT ScriptLanguageInformation
{
public:
    ScriptLanguageInformation(const QString &name, const QString &identifier,
                              const QString &extension, const QString &installPrefix = QString());

    QString name() const { return m_name; }
    QString identifier() const { return m_identifier; }
    QString extension() const { return m_extension; }
    QString installPrefix() const { return m_installPrefix; }

    // Every language this build supports, in the order tools list them.
    static const QVector<ScriptLanguageInformation> &knownLanguages();
    // Null when no known language has that name or identifier (compared without case).
    static const ScriptLanguageInformation *forLanguageName(const QString &name);
    // Null when the file's extension belongs to no known language.
    static const ScriptLanguageInformation *forFile(const QFileInfo &file);

private:
    QString m_name;
    QString m_identifier;
    QString m_extension;
    QString m_installPrefix;
};

} // namespace Pravik
