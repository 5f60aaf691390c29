import QtQuick
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Clips

// The analysis's verdict on the clip at the foot of the preview pane: a degraded render's
// warning alone, or the framing warning alone for a clip without a score, or the tier with its
// rank, defect notes, integrity and framing warnings; nothing for a clip with neither a score
// nor a framing issue. Which card and which lines: PreviewPaneFormat.verdict.
ElevatedCard {
    id: root
    objectName: "verdictSection"

    property ClipEditorContext context

    readonly property var verdict: context
        ? PreviewPaneFormat.verdict(context.stage, context.qualityScore, context.defectTexts,
                                    context.integrityRisk, context.framingIssue,
                                    context.rankPosition, context.rankCount)
        : ({ kind: "none" })
    readonly property string kind: verdict.kind

    visible: kind !== "none"
    radius: 14
    padding: 14

    // One warning: a small symbol beside text that wraps and is never cut.
    component WarningLine: Item {
        id: line
        property string symbol
        property color symbolColor: DS.warning
        property alias text: label.text
        implicitHeight: label.implicitHeight
        Layout.fillWidth: true

        DSSymbol {
            objectName: "warningSymbol"
            name: line.symbol
            size: 9
            color: line.symbolColor
            // On the first line of the text, as a baseline-aligned glyph would sit.
            y: Math.max(0, (metrics.height - size) / 2)
        }
        FontMetrics { id: metrics; font: label.font }
        Text {
            id: label
            objectName: "warningText"
            x: 9 + 5
            width: line.width - x
            font: DS.font(11)
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        CapsSectionLabel {
            objectName: "verdictHeading"
            text: PreviewPaneFormat.verdictHeading()
        }

        Row {
            objectName: "verdictDegradedLine"
            visible: root.kind === "degraded"
            spacing: 5
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 11.5
                color: DS.warning
            }
            Text {
                objectName: "verdictDegradedText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.verdict.degradedLine || ""
                font: DS.font(11.5)
                color: DS.warning
            }
        }

        RowLayout {
            objectName: "verdictTierRow"
            visible: root.kind === "scored"
            spacing: 8
            RecommendationMeter {
                objectName: "verdictMeter"
                tier: root.verdict.tier || "fair"
                style: "inline"
            }
            Text {
                objectName: "verdictRank"
                visible: text !== ""
                text: root.verdict.rankText || ""
                font: DS.monoFont(11)
                color: DS.textTertiary
            }
        }

        ColumnLayout {
            objectName: "verdictDefects"
            visible: root.kind === "scored" && root.verdict.defectLines.length > 0
            spacing: 4
            Layout.fillWidth: true
            Repeater {
                model: root.kind === "scored" ? root.verdict.defectLines : []
                delegate: WarningLine {
                    required property int index
                    required property string modelData
                    objectName: "verdictDefect" + index
                    symbol: "exclamationmark.circle"
                    text: modelData
                }
            }
        }

        WarningLine {
            objectName: "verdictIntegrityLine"
            visible: root.kind === "scored" && text !== ""
            symbol: "info.circle"
            symbolColor: DS.textTertiary
            text: root.verdict.integrityLine || ""
        }

        WarningLine {
            objectName: "verdictFramingLine"
            visible: (root.kind === "scored" || root.kind === "framing") && text !== ""
            symbol: "exclamationmark.triangle.fill"
            text: root.verdict.framingLine || ""
        }
    }
}
