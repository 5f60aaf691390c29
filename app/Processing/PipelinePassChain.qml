import QtQuick
import Kelvara.DesignSystem
import Kelvara.Processing

// The six passes of a run as a column of rows, each derived from the inputs alone: still to
// come, running (a spinner, or the pause mark while pausing or paused), done, or failed. No
// animation: a change of the inputs redraws the rows at once.
Column {
    id: chain

    property string currentPass: ""
    property string status: "pending"
    property real passProgress: 0
    property string statusDetail: ""
    property var clipProgress: null
    property string estimatedTimeRemaining: ""

    spacing: 6

    PassChainModel {
        id: model
        currentPass: chain.currentPass
        status: chain.status
        passProgress: chain.passProgress
        statusDetail: chain.statusDetail
        estimatedTimeRemaining: chain.estimatedTimeRemaining
    }

    Repeater {
        model: model.rows
        delegate: PassRow {
            required property var modelData
            width: chain.width
            row: modelData
        }
    }
}
