import QtQuick
import Kelvara.DesignSystem
import Kelvara.Shell

// The detail pane beside the library sidebar: the page the router model picks for the selected
// video, on the pane background, with the router's three alerts. Every decision is the model's;
// the pages get their inputs and callbacks from it.
Item {
    id: root

    // Inputs from the main navigation.
    property string selectedVideoId: ""
    property var videos: []
    property QtObject libraryViewModel: null
    property serviceHandles services

    readonly property alias model: router

    /// Each time the import page (not the re-analysis options) comes on screen.
    signal importPageShown()

    ContentRouterModel {
        id: router
        objectName: "contentRouterModel"
        services: root.services
        videos: root.videos
        libraryViewModel: root.libraryViewModel
        selectedVideoId: root.selectedVideoId
    }

    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }

    Loader {
        id: page
        objectName: "routedPage"
        anchors.fill: parent
        sourceComponent: {
            switch (router.pageName) {
            case "Loading...": return loadingPage
            case "ImportDetailView": return importPage
            case "ImportDetailView (re-analysis)": return reanalysisPage
            case "RestyleOptionsPanel": return restylePage
            case "ProcessingView": return processingPage
            case "CandidatesView": return candidatesPage
            case "ExportView": return exportPage
            }
            return importPage
        }
    }

    Component {
        id: loadingPage
        LoadingPage {}
    }

    Component {
        id: importPage
        ShellPlaceholder {
            pageName: "ImportDetailView"
            // The import page brings the account state up to date each time it shows.
            Component.onCompleted: root.importPageShown()
            property var video: router.currentVideo
            property QtObject libraryViewModel: root.libraryViewModel
            property bool isReanalyze: false
            property string blockedBy: router.blockedBy
            property var cancelCallback: null
            property var startProcessingCallback: function(options) { router.startProcessingFromPage(options) }
        }
    }

    Component {
        id: reanalysisPage
        ShellPlaceholder {
            pageName: "ImportDetailView (re-analysis)"
            property var video: router.currentVideo
            property QtObject libraryViewModel: root.libraryViewModel
            property bool isReanalyze: true
            property string blockedBy: router.blockedBy
            property var cancelCallback: function() { router.cancelReconfigure() }
            property var startProcessingCallback: function(options) { router.requestReanalyzeFromPage(options) }
        }
    }

    Component {
        id: restylePage
        ShellPlaceholder {
            pageName: "RestyleOptionsPanel"
            property var video: router.currentVideo
            property string blockedBy: router.blockedBy
            property var cancelCallback: function() { router.cancelReconfigure() }
            property var restyleCallback: function(options) { router.restyleFromPage(options) }
        }
    }

    Component {
        id: processingPage
        ShellPlaceholder {
            pageName: "ProcessingView"
            property var video: router.currentVideo
            property var options: router.processingOptions
            property var cancelCallback: function() { router.cancelFromPage() }
            property var recoverWithLanguageCallback: function(language) { router.recoverWithLanguageFromPage(language) }
        }
    }

    Component {
        id: candidatesPage
        ShellPlaceholder {
            pageName: "CandidatesView"
            property var video: router.currentVideo
        }
    }

    Component {
        id: exportPage
        ShellPlaceholder {
            pageName: "ExportView"
            property int candidateCount: router.exportCandidateCount
            property string videoTitle: router.currentVideo ? router.currentVideo.title : ""
            property var backCallback: function() { router.exportBack() }
        }
    }

    // The alerts, one at a time, in this order of precedence.
    RouterAlert {
        objectName: "reanalyzeConfirmAlert"
        shown: router.reanalyzeConfirmShown
        title: router.reanalyzeConfirmTitle
        message: router.reanalyzeConfirmMessage
        confirmText: qsTr("Re-analyze")
        cancelText: qsTr("Cancel")
        onConfirmed: router.confirmReanalyze()
        onCancelled: router.declineReanalyze()
    }
    RouterAlert {
        objectName: "reanalyzeErrorAlert"
        shown: !router.reanalyzeConfirmShown && router.reanalyzeError !== ""
        title: router.reanalyzeFailedTitle
        message: router.reanalyzeError
        cancelText: qsTr("OK")
        onCancelled: router.dismissReanalyzeError()
    }
    RouterAlert {
        objectName: "cancelErrorAlert"
        shown: !router.reanalyzeConfirmShown && router.reanalyzeError === "" && router.cancelError !== ""
        title: router.cancelFailedTitle
        message: router.cancelError
        cancelText: qsTr("OK")
        onCancelled: router.dismissCancelError()
    }
}
