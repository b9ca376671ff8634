#pragma once

#include "runner/runnerexport.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Pravik {

// A file of environment variables for the applications under test: "KEY = value" lines and
// "#" comments. A value may refer to an earlier entry or to the runner's own environment
// as "$(NAME)". The file is read by the constructor; a read with a non-empty errorText()
// has failed, although the entries before the error are kept.
class PRAVIK_RUNNER_EXPORT EnvironmentFile
{
public:
    // splitValues makes every value a list of its blank-separated words.
    explicit EnvironmentFile(const QString &path, bool splitValues = false);

    QString errorText() const { return m_errorText; }
    // Sorted by key; each list holds the whole value unless values are split.
    const QMap<QString, QStringList> &entries() const { return m_entries; }

private:
    void parse(const QString &text);
    // False when the value grows beyond what a process can be given.
    bool expandReferences(QString &value) const;
    QString lookup(const QString &name) const;

    QString m_path;
    bool m_splitValues;
    QMap<QString, QStringList> m_entries;
    QString m_errorText;
};

} // namespace Pravik
