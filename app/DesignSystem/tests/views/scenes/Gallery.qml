import QtQuick
import Kelvara.DesignSystem

// Every design-system component on one page, as a person would review them.
// `model`: a GalleryModel (the toggles' owner). `stillPath`: an image file for the picture tiles.
Rectangle {
    id: page
    required property QtObject model
    property url stillPath

    color: DS.bg1
    width: 1180
    height: 980

    component Caption: Text {
        color: DS.textTertiary
        font: DS.font(10)
    }

    Column {
        x: 28
        y: 24
        spacing: 22

        Row {
            spacing: 36
            KelvaraWordmark { objectName: "galleryWordmark"; fontSize: 28; anchors.verticalCenter: parent.verticalCenter }
            KelvaraMark { objectName: "galleryMark64"; size: 64 }
            KelvaraMark { objectName: "galleryMark32"; size: 32; anchors.verticalCenter: parent.verticalCenter }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text { text: "Find the moments worth sharing"; color: DS.textPrimary; font: DS.display }
                Text { text: "Building your clips…"; color: DS.textSecondary; font: DS.title }
                Text { text: "The strongest 40 seconds · 中文字幕 · 日本語 · 한국어"; color: DS.textPrimary; font: DS.cardTitle }
            }
        }

        Row {
            spacing: 18
            CapsSectionLabel { text: "Buttons and toggle"; anchors.verticalCenter: parent.verticalCenter }
            AccentCTAButton { objectName: "galleryAccent"; text: "Analyze video" }
            SecondaryButton { objectName: "gallerySecondary"; text: "Preview hook" }
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                DSToggle {
                    objectName: "galleryToggleOff"
                    isOn: page.model.captions
                    onEdited: (value) => page.model.captions = value
                }
                Text { text: "Captions"; color: DS.textSecondary; font: DS.font(12) }
                DSToggle {
                    objectName: "galleryToggleOn"
                    isOn: page.model.hookTeaser
                    onEdited: (value) => page.model.hookTeaser = value
                }
                Text { text: "Hook teaser"; color: DS.textSecondary; font: DS.font(12) }
            }
        }

        Row {
            spacing: 10
            CapsSectionLabel { text: "Status"; anchors.verticalCenter: parent.verticalCenter }
            Repeater {
                model: ["ready", "processing", "analyzing", "queued", "failed", "degraded"]
                StatusPill { objectName: "galleryPill_" + modelData; status: modelData }
            }
            DSEyebrow { objectName: "galleryEyebrow"; text: "Best moment"; icon: "checkmark"; color: DS.success }
            DSEyebrow { objectName: "galleryEyebrowPill"; text: "NEW"; pill: true; color: DS.accent }
            DSEyebrow { text: "Plain eyebrow"; color: DS.textSecondary }
        }

        Row {
            spacing: 24
            ElevatedCard {
                objectName: "galleryCard"
                radius: 14
                contentItem: Item {
                    implicitWidth: 220
                    implicitHeight: 120
                    Column {
                        x: 16; y: 14
                        spacing: 6
                        CapsSectionLabel { text: "Library" }
                        Text { text: "Elevated card"; color: DS.textPrimary; font: DS.cardTitle }
                        Text { text: "no shadow"; color: DS.textSecondary; font: DS.font(11) }
                    }
                }
            }
            ElevatedCard {
                objectName: "galleryCardShadow"
                radius: 14
                shadow: DS.shadowMedium
                contentItem: Item {
                    implicitWidth: 220
                    implicitHeight: 120
                    Column {
                        x: 16; y: 14
                        spacing: 6
                        CapsSectionLabel { text: "Credits" }
                        Text { text: "Elevated card"; color: DS.textPrimary; font: DS.cardTitle }
                        Text { text: "medium shadow"; color: DS.textSecondary; font: DS.font(11) }
                    }
                }
            }
            InsetWell {
                objectName: "galleryWell"
                radius: 16
                contentItem: Rectangle {
                    implicitWidth: 200
                    implicitHeight: 108
                    color: DS.accentDeep
                    Text { anchors.centerIn: parent; text: "Inset well"; color: DS.onAccent; font: DS.cardTitle }
                }
            }
            VisualEffectView {
                objectName: "galleryMaterial"
                width: 150
                height: 120
                Text { anchors.centerIn: parent; text: "sidebar material"; color: DS.textSecondary; font: DS.font(11) }
            }
        }

        Row {
            spacing: 16
            ThumbFrame {
                objectName: "galleryThumbWide"
                width: 256; height: 144
                palette: DS.placeholderPalette(1)
                seed: 42
                label: "IMPORTED"
                time: "48:12"
                ratio: 16 / 9
                cornerRadius: 6
            }
            ThumbFrame {
                objectName: "galleryThumbStill"
                width: 256; height: 144
                imagePath: page.stillPath
                palette: DS.placeholderPalette(4)
                seed: 7
                time: "0:41"
                progress: 0.5
                ratio: 16 / 9
                cornerRadius: 6
            }
            ThumbFrame {
                objectName: "galleryThumbRow"
                width: 90; height: 70
                palette: DS.placeholderPalette(3)
                seed: 1001
                ratio: 9 / 7
                cornerRadius: 6
            }
            ThumbFrame {
                width: 70; height: 70
                palette: DS.placeholderPalette(6)
                seed: 77
                ratio: 1
                cornerRadius: 6
            }
            ThumbFrame {
                objectName: "galleryThumbCard"
                width: 81; height: 144
                palette: DS.placeholderPalette(0)
                seed: 3
                ratio: 9 / 16
                cornerRadius: 0
            }
        }

        Row {
            spacing: 36
            VerticalFrame {
                objectName: "galleryVerticalTitle"
                width: 180; height: 320
                palette: DS.placeholderPalette(5)
                seed: 11
                taglineText: "Why most startups die in year two"
                useTitleCardStyle: true
                captionText: "the real reason nobody talks about"
                time: "0:12"
                accent: DS.colorFromHex("#FFD60A")
                showsChrome: true
            }
            VerticalFrame {
                objectName: "galleryVerticalTranslucent"
                width: 180; height: 320
                imagePath: page.stillPath
                palette: DS.placeholderPalette(2)
                seed: 12
                taglineText: "Stop optimizing too early"
                useTitleCardStyle: false
                captionText: "just ship it"
                accent: DS.accent
            }
            VerticalFrame {
                objectName: "galleryVerticalBare"
                width: 180; height: 320
                palette: DS.placeholderPalette(7)
                seed: 13
            }
        }
    }
}
