/*
 * Finds and reads a toolkit wrapper's object descriptor files. The wrapper name is first reduced
 * to a restricted character set. read then tries the installed file name and the user file name in
 * each search directory. It keeps the whole contents of every file that opens and is not empty,
 * and logs a warning instead when the name is rejected.
 */
#include "runner/descriptordata.h"

#include "shared/installationprefix.h"
#include "shared/settings.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(descriptorDataTrace, "pravik.runner.descriptors", QtWarningMsg)

} // namespace
namespace DescriptorData {

// The check runs after lower-casing, so "Qt" passes as "qt". "qt/.." or "qt wrapper" gives an
// empty name, because trimming removes blanks only at the ends.
QString normalisedWrapperName(const QString &wrapper)
{
    const QString name = wrapper.trimmed().toLower();
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!allowed)
            return QString();
    }
    return name;
}

QStringList searchDirectories()
{
    // The user directory is added only when it differs from the etc directory, so that no file is
    // read twice.
    QStringList directories{installationPrefix() + QStringLiteral("/etc")};
    const QString user = Settings::settingsDirectory();
    if (!directories.contains(user))
        directories << user;
    return directories;
}

QList<QByteArray> read(const QString &wrapper, const QStringList &directories)
{
    const QString name = normalisedWrapperName(wrapper);
    if (name.isEmpty()) {
        qCWarning(descriptorDataTrace).noquote()
            << QStringLiteral("Runner: no object descriptor data for the wrapper name '%1': "
                              "only letters, digits, '_' and '-' are allowed")
                   .arg(wrapper.left(80));
        return {};
    }
    QList<QByteArray> data;
    // The pattern loop is the outer loop, so every installed file comes before any user file. With
    // directories A and B the order is A installed, B installed, A user, B user.
    for (const char *pattern : {"/%1wrapper_descriptors.xml", "/%1wrapper_user_descriptors.xml"}) {
        for (const QString &directory : directories) {
            QFile file(directory + QString::fromLatin1(pattern).arg(name));
            // A missing or unreadable file is skipped without any error.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray contents = file.readAll();
            if (!contents.isEmpty())
                data << contents;
        }
    }
    return data;
}

} // namespace DescriptorData
} // namespace Pravik
