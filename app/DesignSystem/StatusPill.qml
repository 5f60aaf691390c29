import QtQuick
import Kelvara.DesignSystem

// A compact capsule naming a processing state: `status` is a raw value ("ready", "processing",
// "analyzing", "queued", "failed", "degraded"); any other text shows nothing. The label is the
// raw value in capitals, never translated; processing and analyzing turn their arrows once a
// second for as long as the pill is on screen.
Item {
    id: pill

    property string status
    property bool spinning: false

    readonly property alias body: body

    visible: body.valid
    implicitWidth: row.implicitWidth + 2 * body.horizontalPadding
    implicitHeight: body.height

    StatusPillBody { id: body; status: pill.status }

    Component.onCompleted: pill.spinning = true

    ContinuousRect {
        objectName: "pillSurface"
        anchors.fill: parent
        capsule: true
        fillColor: body.fill
        borderColor: body.border
        borderWidth: 1
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: body.spacing

        Item {
            width: body.iconBox
            height: body.iconBox
            anchors.verticalCenter: parent.verticalCenter

            DSSymbol {
                id: icon
                objectName: "pillIcon"
                anchors.centerIn: parent
                name: body.symbol
                size: body.iconSize
                weight: body.symbolWeight
                color: body.foreground

                NumberAnimation on rotation {
                    running: pill.spinning && body.spins
                    from: 0
                    to: 360
                    duration: body.spinPeriod
                    loops: Animation.Infinite
                }
            }
        }

        Text {
            objectName: "pillLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: body.label
            font: body.labelFont
            color: body.foreground
        }
    }
}
