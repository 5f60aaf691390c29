import QtQuick
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// One video's finished clips: the toolbar over a grid or a list of cards, the clip editor in
// their place while a clip's editor is open, and the preview sheet over everything while a
// clip plays. The screen owns the video's view model (made once per screen, so one per video)
// and loads it each time it comes on screen; everything else is the view model's.
Item {
    id: root
    objectName: "candidatesView"

    /// The video (a LibraryVideoItem), as the router gives it.
    property var video

    readonly property alias viewModel: vm
    readonly property bool drawerOpen: vm.drawerId !== ""

    CandidatesViewModel {
        id: vm
        objectName: "candidatesViewModel"
        video: root.video
    }

    // Every appearance loads afresh (the same view model keeps its filter, sort and edits).
    property bool completed: false
    // The video the last load was for: a change of the same video's row is no new appearance.
    property string loadedVideoId: ""
    function appear() {
        loadedVideoId = vm.videoId
        vm.load()
    }
    Component.onCompleted: {
        completed = true
        appear()
    }
    onVisibleChanged: if (visible && completed) appear()

    // Closing the editor raises the preview a successful apply left pending.
    Connections {
        target: vm
        // The services and the video can reach the view model after the screen appeared (the
        // router hands the video once the page is made): the load waits for both.
        function onServicesChanged() {
            if (root.completed && root.visible) root.appear()
        }
        function onVideoChanged() {
            if (root.completed && root.visible && vm.videoId !== root.loadedVideoId) root.appear()
        }
        function onDrawerIdChanged() {
            if (vm.drawerId === "") vm.openPendingPreview()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }

    Column {
        id: clipList
        objectName: "clipListColumn"
        anchors.fill: parent
        visible: !root.drawerOpen

        CandidatesToolbar {
            id: toolbar
            objectName: "candidatesToolbar"
            width: parent.width
            viewModel: vm
        }
        Rectangle {
            width: parent.width
            height: 1
            color: DS.white10
        }
        Loader {
            id: clips
            objectName: "clipsArea"
            width: parent.width
            height: parent.height - toolbar.height - 1
            sourceComponent: vm.viewMode === "grid" ? gridComponent : listComponent
        }
    }

    Component {
        id: gridComponent
        Item {
            id: gridArea
            objectName: "gridArea"
            clip: true

            readonly property real scrollerWidth: gridBar.width
            // The grid (margins included) pinned to the measured width less the scroller's.
            readonly property real pinnedWidth: CandidateGridLayout.pinnedWidth(width, scrollerWidth)
            readonly property real innerWidth: Math.max(0, pinnedWidth - 2 * CandidateGridLayout.margin)
            readonly property int columns: CandidateGridLayout.columns(innerWidth)
            readonly property real columnWidth: CandidateGridLayout.columnWidth(innerWidth)

            FontMetrics {
                id: taglineMetrics
                font: DS.font(13.5, Font.DemiBold, -0.1)
            }

            GridView {
                id: grid
                objectName: "candidateGrid"
                width: gridArea.pinnedWidth
                height: parent.height
                leftMargin: CandidateGridLayout.margin
                topMargin: CandidateGridLayout.margin
                bottomMargin: CandidateGridLayout.margin - CandidateGridLayout.spacing
                cellWidth: gridArea.columnWidth + CandidateGridLayout.spacing
                cellHeight: CandidateGridLayout.tallestCardHeight(gridArea.columnWidth, 2 * (taglineMetrics.height + 3))
                            + CandidateGridLayout.spacing
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 400
                model: vm.displayed
                // No highlight is drawn: the default, empty one can chase the current card without end once cards change.
                highlightFollowsCurrentItem: false
                C.ScrollBar.vertical: gridBar
                delegate: CandidateCard {
                    width: gridArea.columnWidth
                    viewModel: vm
                }
                move: Transition {
                    enabled: !DS.reduceMotion
                    NumberAnimation { properties: "x,y"; duration: 220; easing.type: Easing.InOutQuad }
                }
                displaced: Transition {
                    enabled: !DS.reduceMotion
                    NumberAnimation { properties: "x,y"; duration: 220; easing.type: Easing.InOutQuad }
                }
            }
            C.ScrollBar {
                id: gridBar
                objectName: "gridScrollBar"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                policy: C.ScrollBar.AlwaysOn
            }
        }
    }

    Component {
        id: listComponent
        ListView {
            id: list
            objectName: "candidateList"
            clip: true
            topMargin: 8
            bottomMargin: 8
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 400
            model: vm.displayed
            // No highlight is drawn: the default, empty one can chase the current card without end once cards change.
            highlightFollowsCurrentItem: false
            C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
            // A full-width 9:16 card would be taller than any window: list rows keep a card's
            // readable width, centred.
            delegate: CandidateCard {
                width: Math.min(list.width - 32, 360)
                x: Math.round((list.width - width) / 2)
                viewModel: vm
            }
            move: Transition {
                enabled: !DS.reduceMotion
                NumberAnimation { properties: "y"; duration: 220; easing.type: Easing.InOutQuad }
            }
            displaced: Transition {
                enabled: !DS.reduceMotion
                NumberAnimation { properties: "y"; duration: 220; easing.type: Easing.InOutQuad }
            }
        }
    }

    // The clip editor in place of the toolbar and the clips, fading in and out; made anew each
    // time a clip opens.
    Loader {
        id: editor
        objectName: "editorDrawer"
        anchors.fill: parent
        active: root.drawerOpen
        sourceComponent: editorPage
        opacity: active ? 1 : 0
        Behavior on opacity {
            enabled: !DS.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }
    Component {
        id: editorPage
        ClipEditor {
            viewModel: vm
            candidateId: vm.drawerId
        }
    }

    // The preview sheet, made anew for each clip it shows.
    Loader {
        id: preview
        objectName: "previewSheetLoader"
        anchors.fill: parent
        z: 10
        active: vm.previewId !== ""
        sourceComponent: previewSheet
        // The sheet takes the keyboard while it is up (Escape closes it).
        onLoaded: item.forceActiveFocus()
        property string shownId: ""
        Connections {
            target: vm
            function onPreviewIdChanged() {
                if (preview.shownId !== "" && vm.previewId !== "" && preview.item) {
                    preview.sourceComponent = null
                    preview.sourceComponent = previewSheet
                }
                preview.shownId = vm.previewId
            }
        }
    }
    Component {
        id: previewSheet
        ClipPreviewSheet {
            objectName: "previewSheet"
            url: vm.previewUrl
            onCloseRequested: vm.dismissPreview()
        }
    }
}
