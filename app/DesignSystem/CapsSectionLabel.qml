import QtQuick
import Kelvara.DesignSystem

// The small upper-case heading over a group of controls ("LIBRARY"): pass the translated text;
// capitals are applied when it is drawn.
Text {
    font: DS.sectionLabelFont
    color: DS.textTertiary
}
