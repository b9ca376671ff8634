// main() of the in-process QQuickWidget tests: a QApplication, as a widget program showing
// QML has, on the offscreen platform with the software scene graph.

#include "hook/toolkitsupport.h"

#include <QApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The hook looks for its Qt Quick library beside itself; these tests link the hook in.
    Pravik::ToolkitSupport::setPluginDirectory(QStringLiteral(PRAVIK_PLUGIN_DIR));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
