import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic as C
import Kelvara.DesignSystem
import Kelvara.Clips

// One generated tagline of the tagline section. The chosen one shows the clip's wording with a
// checkmark and a pencil; clicked again (or its pencil) it turns into a field that stores the
// whole text on every change. Return or losing the focus ends editing.
Item {
    id: row
    objectName: "taglineVariantRow" + rowIndex

    property TaglineSectionPresenter owner: null
    property int rowIndex: 0
    readonly property var look: owner ? owner.rows[rowIndex] : ({})
    readonly property bool selected: look.selected === true
    readonly property bool editing: look.editing === true

    implicitHeight: content.height + 18

    ContinuousRect {
        objectName: "rowSurface"
        anchors.fill: parent
        radius: 7
        fillColor: row.look.fill !== undefined ? row.look.fill : "transparent"
        borderColor: row.look.border !== undefined ? row.look.border : "transparent"
        borderWidth: 1
        Behavior on fillColor { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
    }

    // The whole padded rectangle takes the clicks; the field, when there, takes its own.
    MouseArea {
        objectName: "rowHitArea"
        anchors.fill: parent
        onClicked: row.activate()
    }
    HoverHandler {
        onHoveredChanged: hovered ? row.owner.hoverEntered(row.rowIndex) : row.owner.hoverExited(row.rowIndex)
    }

    function activate() {
        if (owner.clickRow(rowIndex) && editor.item) editor.item.takeFocus()
    }

    Item {
        id: content
        x: 12
        y: 9
        width: row.width - 24
        height: Math.max(editor.height, marks.height)

        Loader {
            id: editor
            width: content.width - (marks.visible ? marks.width + 8 : 0)
            sourceComponent: row.editing ? fieldComponent : textComponent
            onLoaded: if (row.editing) item.takeFocus()
        }

        Row {
            id: marks
            visible: row.selected && !row.editing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            DSSymbol {
                objectName: "rowCheckmark"
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                size: 10
                weight: "bold"
                name: "checkmark"
                color: DS.accent
            }
            T.AbstractButton {
                id: pencil
                objectName: "rowPencil" + row.rowIndex
                width: 20
                height: 20
                hoverEnabled: true
                Accessible.name: qsTr("Edit this line")
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                C.ToolTip.text: qsTr("Edit this line")
                contentItem: Item {
                    DSSymbol {
                        anchors.centerIn: parent
                        width: 10
                        height: 10
                        size: 10
                        name: "pencil"
                        color: DS.accent
                    }
                }
                onClicked: row.activate()
            }
        }
    }

    Component {
        id: textComponent
        Text {
            objectName: "rowText"
            text: row.look.text !== undefined ? row.look.text : ""
            font: DS.font(12.5, row.look.bold ? Font.DemiBold : Font.Normal)
            color: row.look.textColor !== undefined ? row.look.textColor : DS.textSecondary
            lineHeightMode: Text.FixedHeight
            lineHeight: fontMetrics.height + 2
            wrapMode: Text.Wrap
            FontMetrics { id: fontMetrics; font: DS.font(12.5) }
        }
    }

    Component {
        id: fieldComponent
        C.ScrollView {
            id: scroller
            objectName: "rowFieldScroller"
            padding: 0
            // One to three lines, then it scrolls.
            height: Math.min(field.implicitHeight, 3 * metrics.lineSpacing + field.topPadding + field.bottomPadding)
            C.ScrollBar.horizontal.policy: C.ScrollBar.AlwaysOff

            function takeFocus() { field.forceActiveFocus() }

            FontMetrics { id: metrics; font: field.font }

            C.TextArea {
                id: field
                objectName: "taglineField"
                property bool started: false
                padding: 0
                leftPadding: 0
                rightPadding: 0
                background: null
                placeholderText: qsTr("Tagline text")
                placeholderTextColor: DS.textTertiary
                font: DS.font(12.5, Font.DemiBold)
                color: DS.textPrimary
                selectionColor: DS.accentLine
                selectedTextColor: DS.textPrimary
                wrapMode: TextEdit.Wrap
                // The field starts with the clip's wording and is not bound to it after, so
                // storing each change never moves the cursor.
                Component.onCompleted: {
                    text = row.owner.currentTaglineText
                    cursorPosition = length
                    started = true
                }
                onTextChanged: if (started) row.owner.textEdited(text)
                Keys.onReturnPressed: event => { row.owner.submit(); event.accepted = true }
                Keys.onEnterPressed: event => { row.owner.submit(); event.accepted = true }
                onActiveFocusChanged: if (started && !activeFocus) row.owner.focusLost()
            }
        }
    }
}
