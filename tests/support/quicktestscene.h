#pragma once

// The QML document of the Qt Quick test program and the in-process Qt Quick tests: a window
// ("main", "Quick test") with a rectangle made into a button ("button", with a label
// "Press"), whose mouse area counts clicks into a text ("status", "idle" at first), a text
// input ("input") whose text a second text echoes ("echo"), three fruit texts as the
// delegates of a list ("fruits") and two texts "Same" made by a repeater. Clicks and double
// clicks on a fruit, and double clicks and wheel turns on the button, are told in the
// status text. A second window ("details", hidden) is declared inside the first.

#include <QByteArray>

namespace Pravik::Testing {

inline QByteArray quickTestScene()
{
    return QByteArrayLiteral(R"(
import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    objectName: "main"
    title: "Quick test"
    x: 40; y: 30
    width: 320; height: 360
    visible: true

    Window {
        objectName: "details"
        title: "Details"
        width: 100; height: 50
        Text { objectName: "detailsText"; text: "More" }
    }

    Column {
        objectName: "column"
        x: 10; y: 10
        spacing: 6

        Rectangle {
            objectName: "button"
            property int presses: 0
            width: 120; height: 40
            color: area.pressed ? "steelblue" : "lightsteelblue"
            Text { anchors.centerIn: parent; text: "Press" }
            MouseArea {
                id: area
                objectName: "buttonArea"
                anchors.fill: parent
                onClicked: {
                    parent.presses += 1
                    status.text = "pressed " + parent.presses
                }
                onDoubleClicked: status.text = "double-clicked after " + parent.presses
                onWheel: status.text = "wheel " + wheel.angleDelta.x + " " + wheel.angleDelta.y
            }
        }
        Text { id: status; objectName: "status"; text: "idle" }
        Rectangle {
            width: 200; height: 28
            border.color: "gray"
            TextInput { id: input; objectName: "input"; anchors.fill: parent; anchors.margins: 4 }
        }
        Text { objectName: "echo"; text: "echo: " + input.text }
        ListView {
            objectName: "fruits"
            width: 200; height: 90
            clip: true
            model: ["Apple", "Banana", "Cherry"]
            delegate: Text {
                height: 30
                text: modelData
                MouseArea {
                    anchors.fill: parent
                    onClicked: status.text = "chose " + modelData
                    onDoubleClicked: status.text = "opened " + modelData
                }
            }
        }
        Repeater {
            model: 2
            Text { text: "Same" }
        }
    }
}
)");
}

} // namespace Pravik::Testing
