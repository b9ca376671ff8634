// A small Qt Quick program for the end-to-end tests: the document of quicktestscene.h (or,
// with the argument "controls", that of quickcontrolsscene.h) in a QGuiApplication, drawn
// with the software scene graph so that no OpenGL is needed.

#include "support/quickcontrolsscene.h"
#include "support/quicktestscene.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    const bool controls = application.arguments().value(1) == QLatin1String("controls");
    engine.loadData(controls ? Pravik::Testing::quickControlsScene() : Pravik::Testing::quickTestScene());
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
