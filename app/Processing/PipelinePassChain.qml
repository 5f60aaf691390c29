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
        id: chainModel
        currentPass: chain.currentPass
        status: chain.status
        passProgress: chain.passProgress
        statusDetail: chain.statusDetail
        estimatedTimeRemaining: chain.estimatedTimeRemaining
    }

    // The rows' count is the model, so the progress trickle and a new pass update the rows in
    // place; a list as the model would make all six anew for each change of the inputs.
    Repeater {
        model: chainModel.rows.length
        delegate: PassRow {
            required property int index
            width: chain.width
            row: chainModel.rows[index]
        }
    }
}
