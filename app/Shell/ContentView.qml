import QtQuick
import Kelvara.DesignSystem
import Kelvara.Shell

// The main window's root view: the main navigation, above it the onboarding while
// App.onboardingComplete is false, and above both the sign-in sheet after "presentSignIn".
// Neither layer exists before App.ready.
//
// The screens other modules build are Components (placeholders until they exist); see
// MainNavigationView.qml for what the sidebar, router, settings panel and library view model are
// given. The others read the application from App and are given:
//   onboarding   currentStep (0), totalSteps (4); it finishes by setting App.onboardingComplete
//   signInSheet  signal closeRequested()
Item {
    id: root
    objectName: "contentView"

    property Component sidebar: placeholderSidebar
    property Component detailRouter: placeholderRouter
    property Component settingsPanel: placeholderSettings
    property Component onboarding: placeholderOnboarding
    property Component signInSheet: placeholderSignIn
    property Component libraryViewModel: null

    readonly property MainNavigationModel navigation: mainNavigation.navigation
    readonly property string windowTitle: mainNavigation.navigation.windowTitle

    implicitWidth: mainNavigation.implicitWidth
    implicitHeight: mainNavigation.implicitHeight

    ContentViewModel {
        id: rootState
    }

    MainNavigationView {
        id: mainNavigation
        anchors.fill: parent
        sidebar: root.sidebar
        detailRouter: root.detailRouter
        settingsPanel: root.settingsPanel
        libraryViewModel: root.libraryViewModel
    }

    Loader {
        id: onboardingLayer
        objectName: "onboardingLayer"
        anchors.fill: parent
        active: App.ready && !App.onboardingComplete
        sourceComponent: root.onboarding
        onLoaded: {
            item.currentStep = 0
            item.totalSteps = 4
        }
    }

    Loader {
        id: signInLayer
        objectName: "signInLayer"
        anchors.fill: parent
        active: rootState.showSignIn && App.ready
        sourceComponent: root.signInSheet
        onLoaded: {
            item.closeRequested.connect(rootState.closeSignIn)
        }
    }

    Component {
        id: placeholderSidebar
        PlaceholderSidebar {}
    }
    Component {
        id: placeholderRouter
        ShellPlaceholder {
            property string selectedVideoId: ""
            property var videos: []
            property QtObject libraryViewModel: null
            pageName: selectedVideoId === "" ? "Import" : "Video " + selectedVideoId
        }
    }
    Component {
        id: placeholderSettings
        ShellPlaceholder {
            property int selectedTab: 0
            signal closeRequested()
            pageName: "Settings: " + ["general", "storage", "account", "credits"][selectedTab]
        }
    }
    Component {
        id: placeholderOnboarding
        ShellPlaceholder {
            id: onboardingPage
            property int currentStep: 0
            property int totalSteps: 0
            pageName: "Onboarding"
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
            }
            AccentCTAButton {
                objectName: "onboardingDone"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 48
                text: "Continue"
                onClicked: App.onboardingComplete = true
            }
        }
    }
    Component {
        id: placeholderSignIn
        Item {
            id: sheet
            objectName: "placeholder:signIn"
            signal closeRequested()
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.5)
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
            }
            ShellPlaceholder {
                anchors.centerIn: parent
                width: 420
                height: 320
                pageName: "Sign In"
            }
            SecondaryButton {
                objectName: "signInClose"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.verticalCenter
                anchors.topMargin: 110
                text: "Close"
                onClicked: sheet.closeRequested()
            }
        }
    }
}
