import QtQuick
import Kelvara.DesignSystem

// The one caption style menu: the chosen preset's name on a dark field, and the four presets in
// their fixed order with a checkmark at the chosen one. Choosing emits picked(raw); the owner
// stores the value and hands it back as `selection`. Items are named "captionStyle:<raw>".
PickerMenu {
    id: picker

    /// The chosen preset's raw name.
    property string selection: "boldWord"

    items: CaptionStyleNames.items()
    current: selection
    currentName: CaptionStyleNames.displayName(selection)
    itemPrefix: "captionStyle:"
}
