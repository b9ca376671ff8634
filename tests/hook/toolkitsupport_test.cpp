// The hook in a widget application: finding, naming, readiness, bounds and input on
// widgets and plain windows never load the hook's Qt Quick library.

#include "hook/objectbounds.h"
#include "hook/objectfinder.h"
#include "hook/readiness.h"
#include "hook/realname.h"
#include "hook/toolkitsupport.h"

#include <QPushButton>
#include <QWindow>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(ToolkitSupportTest, WidgetApplicationsNeverLoadTheQuickLibrary)
{
    ASSERT_EQ(dlopen("libQt5Quick.so.5", RTLD_NOLOAD | RTLD_LAZY), nullptr) << "this test program must not link Qt Quick";
    QPushButton button(QStringLiteral("OK"));
    button.show();
    QWindow window;
    window.setTitle(QStringLiteral("plain"));
    window.show();
    QObject plain(&button);
    ObjectFinder finder;
    Readiness readiness;
    QString error;
    for (QObject *object : QObjectList{&button, &window, &plain}) {
        EXPECT_EQ(ToolkitSupport::forObject(object), nullptr);
        EXPECT_EQ(finder.find(RealName::of(finder, object), &error), object) << qPrintable(error);
        globalBoundsOf(object);
        readiness.check(object);
    }
    EXPECT_FALSE(ToolkitSupport::isQuickPluginLoaded());
    EXPECT_EQ(dlopen("libpravikhookquick.so", RTLD_NOLOAD | RTLD_LAZY), nullptr);
}

} // namespace
} // namespace Pravik
