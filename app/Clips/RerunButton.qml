import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// Restyle or Re-analyze: asks the application to run the video again (the owner posts the
// notification in `onClicked`).
T.AbstractButton {
    id: button

    property string title: ""
    property string symbol: ""

    Accessible.role: Accessible.Button
    Accessible.name: title
    hoverEnabled: true
    leftPadding: 11
    rightPadding: 11
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 30
    C.ToolTip.visible: hovered
    C.ToolTip.delay: 600
    C.ToolTip.text: CandidatesToolbarFormat.rerunHelp(title)

    background: ContinuousRect {
        radius: 7
        fillColor: DS.bg3
        borderColor: DS.white10
        borderWidth: 1
    }
    contentItem: Row {
        spacing: 6
        DSSymbol {
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            size: 11
            weight: "semibold"
            name: button.symbol
            color: DS.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font: DS.font(12.5, Font.Medium)
            color: DS.textSecondary
        }
    }
}
