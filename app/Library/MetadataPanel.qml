import QtQuick
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Library

// The card at the top of the import page: the video's poster with its duration, its title and
// when it was imported, and its facts as read from the file and the library.
ElevatedCard {
    id: root

    /// The video shown (a LibraryVideoItem).
    property var video: null
    readonly property VideoFacts facts: videoFacts

    VideoFacts {
        id: videoFacts
        video: root.video
    }

    radius: 14
    shadow: DS.shadowMedium

    contentItem: RowLayout {
        spacing: 0

        ThumbFrame {
            objectName: "metadataPoster"
            Layout.preferredWidth: 280
            Layout.preferredHeight: 280 / (16 / 9)
            Layout.alignment: Qt.AlignTop
            imagePath: root.facts.posterUrl
            palette: DS.placeholderPalette(DS.placeholderPaletteIndex(root.facts.videoId))
            seed: DS.placeholderSeed(root.facts.videoId)
            label: qsTr("IMPORTED")
            time: root.facts.durationText
            ratio: 16 / 9
            cornerRadius: 6
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.margins: 18
            spacing: 12

            Column {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "metadataTitle"
                    width: parent.width
                    text: root.facts.videoTitle
                    font: DS.font(14, Font.DemiBold)
                    color: DS.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "metadataImported"
                    width: parent.width
                    text: root.facts.importedText
                    font: DS.font(12)
                    color: DS.textTertiary
                    elide: Text.ElideRight
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 4
                columnSpacing: 12
                rowSpacing: 12
                MetadataItem {
                    objectName: "metadataDuration"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 10
                    label: qsTr("Duration")
                    value: root.facts.durationText
                }
                MetadataItem {
                    objectName: "metadataResolution"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 10
                    label: qsTr("Resolution")
                    value: root.facts.resolutionText
                }
                MetadataItem {
                    objectName: "metadataSize"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 10
                    label: qsTr("Size")
                    value: root.facts.sizeText
                }
                MetadataItem {
                    objectName: "metadataCodec"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 10
                    label: qsTr("Codec")
                    value: root.facts.codecText
                }
            }

            MetadataItem {
                objectName: "metadataAudio"
                Layout.fillWidth: true
                label: qsTr("Audio")
                value: root.facts.audioText
            }
        }
    }
}
