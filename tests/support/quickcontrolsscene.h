#pragma once

// The QML document that the Qt Quick test program shows when started with "controls": a Qt
// Quick Controls 2 form ("Quick controls") with a button that counts its clicks ("add",
// "Add"), a text field ("name"), a check box ("urgent", "Urgent"), a combo box of three
// fruits ("fruit", "Apple" first) and a tab bar ("pages") with the tabs "Summary" and
// "Details".

#include <QByteArray>

namespace Pravik::Testing {

inline QByteArray quickControlsScene()
{
    return QByteArrayLiteral(R"(
import QtQuick 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    objectName: "form"
    title: "Quick controls"
    width: 360; height: 420
    visible: true

    Column {
        x: 10; y: 10
        spacing: 8

        Button { objectName: "add"; property int clicks: 0; text: "Add"; onClicked: clicks += 1 }
        TextField { objectName: "name"; width: 200 }
        CheckBox { objectName: "urgent"; text: "Urgent" }
        ComboBox { objectName: "fruit"; width: 160; model: ["Apple", "Banana", "Cherry"] }
        TabBar {
            objectName: "pages"
            width: 300
            TabButton { text: "Summary" }
            TabButton { text: "Details" }
        }
    }
}
)");
}

} // namespace Pravik::Testing
