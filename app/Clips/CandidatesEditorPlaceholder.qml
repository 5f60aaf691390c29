import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// Stands in for the clip editor while the screen is given none: a back button that closes the
// editor drawer.
Item {
    id: placeholder

    property QtObject viewModel: null
    property string candidateId: ""

    T.AbstractButton {
        id: back
        objectName: "editorBackButton"
        x: 18
        y: 10
        height: 28
        leftPadding: 8
        rightPadding: 10
        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Back")
        background: ContinuousRect {
            radius: 6
            fillColor: back.hovered ? DS.bg3 : "transparent"
        }
        hoverEnabled: true
        contentItem: Row {
            spacing: 6
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                size: 11
                weight: "semibold"
                name: "chevron.left"
                color: DS.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Back")
                font: DS.font(12.5, Font.Medium)
                color: DS.textSecondary
            }
        }
        onClicked: if (placeholder.viewModel) placeholder.viewModel.closeEditor()
    }
}
