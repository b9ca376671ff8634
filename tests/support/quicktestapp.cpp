// A small Qt Quick program for the end-to-end tests: the document of quicktestscene.h in a
// QGuiApplication, drawn with the software scene graph so that no OpenGL is needed.

#include "support/quicktestscene.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(Pravik::Testing::quickTestScene());
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
