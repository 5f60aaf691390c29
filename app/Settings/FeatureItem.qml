import QtQuick
import Kelvara.DesignSystem

// One onboarding feature: a 28 × 28 tile with the symbol, then the title over its description.
Row {
    id: item
    objectName: "featureItem"

    property string icon: ""
    property string title: ""
    property string description: ""

    spacing: 10

    OnboardingTile { icon: item.icon }

    Column {
        width: item.width - 38
        spacing: 1
        Text {
            width: parent.width
            text: item.title
            font: DS.font(13, Font.DemiBold)
            color: DS.textPrimary
            wrapMode: Text.Wrap
        }
        OnboardingBodyText {
            width: parent.width
            text: item.description
            color: DS.textTertiary
            font: DS.font(11.5)
            extraSpacing: 5.75
        }
    }
}
