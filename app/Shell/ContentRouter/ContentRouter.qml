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

    // The pages the screen modules build, given by the window (the placeholders stand in for
    // the ones not given). Each gets, once made, the inputs its placeholder below declares.
    property Component importDetailPage: null     // both the import page and the re-analysis options
    property Component restylePage: null
    property Component processingPage: null
    property Component candidatesPage: null
    property Component exportPage: null

    readonly property alias model: router

    /// Each time the import page (not the re-analysis options) comes on screen.
    signal importPageShown()
    // The import page brings the account state up to date each time it shows.
    readonly property string shownPage: router.pageName
    onShownPageChanged: if (shownPage === "ImportDetailView") importPageShown()
    Component.onCompleted: {
        showPage()
        if (shownPage === "ImportDetailView") importPageShown()
    }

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

    // A page is made anew for each page and video it shows (its state belongs to that showing),
    // and once only when both change together.
    readonly property string pageKey: router.pageName + "|" + (router.currentVideo ? String(router.currentVideo.id) : "")
    onPageKeyChanged: showPage()
    function componentFor(pageName) {
        switch (pageName) {
        case "Loading...": return loadingPage
        case "ImportDetailView (re-analysis)": return root.importDetailPage || reanalysisPagePlaceholder
        case "RestyleOptionsPanel": return root.restylePage || restylePagePlaceholder
        case "ProcessingView": return root.processingPage || processingPagePlaceholder
        case "CandidatesView": return root.candidatesPage || candidatesPagePlaceholder
        case "ExportView": return root.exportPage || exportPagePlaceholder
        }
        return root.importDetailPage || importPagePlaceholder
    }
    function showPage() {
        page.sourceComponent = null
        page.sourceComponent = componentFor(router.pageName)
    }

    Loader {
        id: page
        objectName: "routedPage"
        anchors.fill: parent
        onLoaded: root.feed(item, router.pageName)
    }

    // A given page gets the inputs its placeholder declares, bound to the router.
    function feed(item, pageName) {
        switch (pageName) {
        case "ImportDetailView":
        case "ImportDetailView (re-analysis)":
            if (item === null || item.objectName.startsWith("placeholder:")) return
            item.video = Qt.binding(() => router.currentVideo)
            item.libraryViewModel = Qt.binding(() => root.libraryViewModel)
            const reanalyze = pageName !== "ImportDetailView"
            item.isReanalyze = reanalyze
            item.blockedBy = Qt.binding(() => router.blockedBy)
            item.cancelCallback = reanalyze ? function() { router.cancelReconfigure() } : null
            item.startProcessingCallback = reanalyze
                    ? function(options) { router.requestReanalyzeFromPage(options) }
                    : function(options) { router.startProcessingFromPage(options) }
            return
        case "RestyleOptionsPanel":
            if (item === null || item.objectName.startsWith("placeholder:")) return
            item.video = Qt.binding(() => router.currentVideo)
            item.blockedBy = Qt.binding(() => router.blockedBy)
            item.cancelCallback = function() { router.cancelReconfigure() }
            item.restyleCallback = function(options) { router.restyleFromPage(options) }
            return
        case "ProcessingView":
            if (item === null || item.objectName.startsWith("placeholder:")) return
            item.video = Qt.binding(() => router.currentVideo)
            item.options = Qt.binding(() => router.processingOptions)
            item.cancelCallback = function() { router.cancelFromPage() }
            item.recoverWithLanguageCallback = function(language) { router.recoverWithLanguageFromPage(language) }
            return
        case "CandidatesView":
            if (item === null || item.objectName.startsWith("placeholder:")) return
            item.video = Qt.binding(() => router.currentVideo)
            return
        case "ExportView":
            if (item === null || item.objectName.startsWith("placeholder:")) return
            item.candidateCount = Qt.binding(() => router.exportCandidateCount)
            item.candidates = Qt.binding(() => router.exportCandidates)
            item.videoTitle = Qt.binding(() => router.currentVideo ? router.currentVideo.title : "")
            item.backCallback = function() { router.exportBack() }
            return
        }
    }

    Component {
        id: loadingPage
        LoadingPage {}
    }

    Component {
        id: importPagePlaceholder
        ShellPlaceholder {
            pageName: "ImportDetailView"
            property var video: router.currentVideo
            property QtObject libraryViewModel: root.libraryViewModel
            property bool isReanalyze: false
            property string blockedBy: router.blockedBy
            property var cancelCallback: null
            property var startProcessingCallback: function(options) { router.startProcessingFromPage(options) }
        }
    }

    Component {
        id: reanalysisPagePlaceholder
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
        id: restylePagePlaceholder
        ShellPlaceholder {
            pageName: "RestyleOptionsPanel"
            property var video: router.currentVideo
            property string blockedBy: router.blockedBy
            property var cancelCallback: function() { router.cancelReconfigure() }
            property var restyleCallback: function(options) { router.restyleFromPage(options) }
        }
    }

    Component {
        id: processingPagePlaceholder
        ShellPlaceholder {
            pageName: "ProcessingView"
            property var video: router.currentVideo
            property var options: router.processingOptions
            property var cancelCallback: function() { router.cancelFromPage() }
            property var recoverWithLanguageCallback: function(language) { router.recoverWithLanguageFromPage(language) }
        }
    }

    Component {
        id: candidatesPagePlaceholder
        ShellPlaceholder {
            pageName: "CandidatesView"
            property var video: router.currentVideo
        }
    }

    Component {
        id: exportPagePlaceholder
        ShellPlaceholder {
            pageName: "ExportView"
            property int candidateCount: router.exportCandidateCount
            property var candidates: router.exportCandidates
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
