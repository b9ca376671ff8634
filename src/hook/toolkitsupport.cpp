/*
 * Decides which objects Qt Quick draws and loads the hook's separate Qt Quick library on demand to
 * answer for them. forObject and forHost first filter by class name, and only an object that
 * passes reaches quickSupport. quickSupport tries load once and records the outcome in s_state, so
 * a failed load is neither retried nor warned about again. load checks that the application
 * already has Qt Quick mapped, opens the plugin from the set directory or the hook's own, and
 * calls its exported entry. globalBounds then places toolkit-drawn objects on screen through their
 * host widget or their window.
 */
#include "hook/toolkitsupport.h"

#include "hook/hookwarning.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>

namespace Pravik {

namespace {

#if QT_VERSION_MAJOR >= 6
const char s_quickLibrary[] = "libQt6Quick.so.6";
const char s_pluginFile[] = "libpravikhookquick-qt6.so";
#else
const char s_quickLibrary[] = "libQt5Quick.so.5";
const char s_pluginFile[] = "libpravikhookquick.so";
#endif
const char s_entry[] = "pravikQuickSupport";

// NotTried tells a load not yet attempted from one that failed, since s_quick is null in both
// cases.
enum class LoadState { NotTried, Loaded, Failed };

LoadState s_state = LoadState::NotTried;
ToolkitSupport *s_quick = nullptr;
QString s_pluginDirectory;

QString hookDirectory()
{
    // dladdr on one of the hook's own functions gives the path of the shared object holding it, so
    // the plugin is found beside the hook; an empty path when that fails.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&ToolkitSupport::forObject), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

ToolkitSupport *load()
{
    // Only a process that has Qt Quick already gets the library that links it; a Qt Quick
    // under another file name would be a second copy of Qt.
    void *quick = dlopen(s_quickLibrary, RTLD_NOLOAD | RTLD_LAZY);
    if (!quick) {
        writeHookWarning(QStringLiteral("Qt Quick items are not supported: the application's Qt Quick is not %1")
                     .arg(QLatin1String(s_quickLibrary)));
        return nullptr;
    }
    // The no-load handle only added a reference to the already mapped library, and closing it
    // drops that reference.
    dlclose(quick);
    const QString directory = s_pluginDirectory.isEmpty() ? hookDirectory() : s_pluginDirectory;
    const QString path = directory + QLatin1Char('/') + QLatin1String(s_pluginFile);
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        writeHookWarning(QStringLiteral("Qt Quick items are not supported: %1").arg(QString::fromLocal8Bit(dlerror())));
        return nullptr;
    }
    // A missing entry symbol and an entry returning null both unload the plugin again; a
    // successful handle stays open because the support object lives in it.
    auto entry = reinterpret_cast<ToolkitSupportEntry>(dlsym(handle, s_entry));
    ToolkitSupport *support = entry ? entry() : nullptr;
    if (!support) {
        writeHookWarning(QStringLiteral("Qt Quick items are not supported: %1 has no entry %2").arg(path, QLatin1String(s_entry)));
        dlclose(handle);
        return nullptr;
    }
    return support;
}

ToolkitSupport *quickSupport()
{
    if (s_state == LoadState::NotTried) {
        s_quick = load();
        s_state = s_quick ? LoadState::Loaded : LoadState::Failed;
    }
    return s_quick;
}

} // namespace

ToolkitSupport *ToolkitSupport::forObject(QObject *object)
{
    // Widgets and plain objects are decided by their class alone, without looking for any
    // library: a widget application never loads the toolkit's.
    if (!object || object->isWidgetType()
        || !(object->inherits("QQuickItem") || object->inherits("QQuickWindow") || object->inherits("QQuickPopup")))
        return nullptr;
    ToolkitSupport *support = quickSupport();
    return support && support->handles(object) ? support : nullptr;
}

ToolkitSupport *ToolkitSupport::forHost(QObject *object)
{
    // Only a process that shows QML in a widget has such a widget; the class name decides
    // without loading anything.
    if (!object || !object->isWidgetType() || !object->inherits("QQuickWidget"))
        return nullptr;
    ToolkitSupport *support = quickSupport();
    return support && support->handles(object) ? support : nullptr;
}

QRect ToolkitSupport::globalBounds(QObject *object) const
{
    // A host widget's window is never shown, so the widget's global origin is used. Example: local
    // (10,20,30,40) in a host at global (100,200) gives (110,220,30,40).
    const QRect local = windowBounds(object);
    if (QWidget *host = hostWidget(object)) {
        if (local.isNull() || !host->isVisible())
            return QRect();
        return local.translated(host->mapToGlobal(QPoint(0, 0)));
    }
    QWindow *shownIn = window(object);
    if (local.isNull() || !shownIn)
        return QRect();
    return local.translated(shownIn->mapToGlobal(QPoint(0, 0)));
}

void ToolkitSupport::setPluginDirectory(const QString &directory)
{
    // Has effect only before the first load attempt.
    s_pluginDirectory = directory;
}

std::vector<QtBindingTable> ToolkitSupport::toolkitBindings()
{
    ToolkitSupport *support = quickSupport();
    return support ? support->bindings() : std::vector<QtBindingTable>();
}

bool ToolkitSupport::isQuickPluginLoaded()
{
    return s_state == LoadState::Loaded;
}

} // namespace Pravik
