// A small widget program for the end-to-end tests: the window of quickwidgettestscene.h, a
// QQuickWidget inside a widget window, drawn with the software scene graph so that no
// OpenGL is needed.

#include "support/quickwidgettestscene.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    QApplication application(argc, argv);
    QTemporaryDir directory;
    if (!directory.isValid())
        return 1;
    QWidget host;
    QQuickWidget *quick = Pravik::Testing::buildQuickWidgetTestWindow(&host, directory.path());
    if (!quick->rootObject())
        return 1;
    host.show();
    return QApplication::exec();
}
