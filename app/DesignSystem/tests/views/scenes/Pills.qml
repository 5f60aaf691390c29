import QtQuick
import Kelvara.DesignSystem

Rectangle {
    color: DS.bg1

    Column {
        x: 20
        y: 20
        spacing: 12
        Repeater {
            model: ["ready", "processing", "analyzing", "queued", "failed", "degraded"]
            StatusPill { objectName: "pill_" + modelData; status: modelData }
        }
        StatusPill { objectName: "pill_unknown"; status: "done" }
    }
}
