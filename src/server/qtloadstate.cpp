/*
 * Reads the text of a process memory map and says in one phrase how far the program got toward the
 * hook. describeQtLoadState takes the file name after the last slash of each line and notes any
 * libpravikhook library. Through qtCoreMajor it also notes the major of a libQt<N>Core.so library.
 * A loaded hook outranks Qt alone, and with neither the phrase lists possible causes.
 */
#include "server/qtloadstate.h"

#include <QList>

namespace Pravik {

namespace {

// The Qt major of a mapped file name ("libQt6Core.so.6.4.2": 6), 0 for any other file.
int qtCoreMajor(const QByteArray &fileName)
{
    if (!fileName.startsWith("libQt"))
        return 0;
    // Index 5 is the first character after "libQt". For "libQt6Core.so.6" the digit loop stops
    // with end at 6, where "Core.so" begins.
    int end = 5;
    while (end < fileName.size() && fileName.at(end) >= '0' && fileName.at(end) <= '9')
        ++end;
    // No digits, as in "libQtCore.so", or another library such as "libQt6Gui.so" gives 0.
    if (end == 5 || fileName.mid(end, 7) != "Core.so")
        return 0;
    return fileName.mid(5, end - 5).toInt();
}

} // namespace

QString describeQtLoadState(const QByteArray &maps)
{
    int qtMajor = 0;
    bool hookLoaded = false;
    // When several Qt Core files are mapped, the last one in the map decides the major.
    for (const QByteArray &line : maps.split('\n')) {
        // Lines without a slash, such as anonymous mappings, are skipped.
        const int slash = line.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QByteArray fileName = line.mid(slash + 1).trimmed();
        if (fileName.startsWith("libpravikhook"))
            hookLoaded = true;
        else if (const int major = qtCoreMajor(fileName))
            qtMajor = major;
    }
    // The hook phrase shows whatever major was found, 0 when no Qt Core was mapped.
    if (hookLoaded)
        return QStringLiteral("has started Qt %1 and loaded the Pravik hook, which has not connected to the server")
            .arg(qtMajor);
    if (qtMajor > 0)
        return QStringLiteral("has loaded Qt %1 but not made its QCoreApplication").arg(qtMajor);
    return QStringLiteral("has not loaded Qt: it is not a Qt program, its Qt is linked statically, or it loads "
                          "Qt later than the start waits");
}

} // namespace Pravik
