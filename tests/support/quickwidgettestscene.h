#pragma once

// The widget window of the QQuickWidget tests and their test program: a window ("host",
// "Widget host") at (50, 40) with a label above a QQuickWidget ("quick") whose root
// ("root") holds a button ("button") counting clicks into a text ("status") and a text
// input ("input") echoed by a text ("echo").

#include <QFile>
#include <QLabel>
#include <QQuickWidget>
#include <QString>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace Pravik::Testing {

inline const char *quickWidgetTestScene()
{
    return R"(
import QtQuick 2.15

Rectangle {
    objectName: "root"
    width: 240; height: 160
    color: "white"
    Rectangle {
        objectName: "button"
        property int presses: 0
        x: 20; y: 10
        width: 100; height: 30
        color: "lightsteelblue"
        Text { anchors.centerIn: parent; text: "Press" }
        MouseArea {
            anchors.fill: parent
            onClicked: { parent.presses += 1; status.text = "pressed " + parent.presses }
        }
    }
    Text { id: status; objectName: "status"; x: 20; y: 50; text: "idle" }
    Rectangle {
        x: 20; y: 80
        width: 150; height: 26
        border.color: "gray"
        TextInput { id: input; objectName: "input"; anchors.fill: parent; anchors.margins: 4 }
    }
    Text { objectName: "echo"; x: 20; y: 120; text: "echo: " + input.text }
}
)";
}

// Fills host, not yet shown, and gives its QQuickWidget; the QML document is written to
// directory, which must outlive the window.
inline QQuickWidget *buildQuickWidgetTestWindow(QWidget *host, const QString &directory)
{
    host->setObjectName(QStringLiteral("host"));
    host->setWindowTitle(QStringLiteral("Widget host"));
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(7, 9, 7, 9);
    layout->setSpacing(5);
    auto *label = new QLabel(QStringLiteral("Above"));
    label->setFixedHeight(20);
    layout->addWidget(label);
    auto *quick = new QQuickWidget;
    quick->setObjectName(QStringLiteral("quick"));
    quick->setResizeMode(QQuickWidget::SizeViewToRootObject);
    layout->addWidget(quick);
    const QString file = directory + QStringLiteral("/scene.qml");
    QFile qml(file);
    if (qml.open(QIODevice::WriteOnly))
        qml.write(quickWidgetTestScene());
    qml.close();
    quick->setSource(QUrl::fromLocalFile(file));
    host->move(50, 40);
    return quick;
}

} // namespace Pravik::Testing
