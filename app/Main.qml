import QtQuick
import QtQuick.Controls
import Kelvara.DesignSystem
import Kelvara.Shell
import Kelvara.Library
import Kelvara.Account
import Kelvara.Processing
import Kelvara.Clips
import Kelvara.Export
import Kelvara.Settings as Settings

// The main window: the menu bar and the root view, with each screen module plugged into its
// place. What the screens read of the application comes from App; the view models declared here
// take their services in C++. The window shows before the container is built: until App.ready
// the screens show their loading state; when the container cannot be built, App.startupError
// says why over the whole window.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    width: 1280
    height: 800
    minimumWidth: content.navigation.minimumWidth
    minimumHeight: content.navigation.minimumHeight + (menuBar ? menuBar.height : 0)
    visible: true
    title: content.windowTitle
    color: DS.bg1

    palette.window: DS.bg1
    palette.windowText: DS.textPrimary
    palette.base: DS.bg2
    palette.text: DS.textPrimary
    palette.button: DS.bg2
    palette.buttonText: DS.textPrimary
    palette.highlight: DS.accent
    palette.highlightedText: DS.onAccent

    menuBar: AppMenuBar {}

    ContentView {
        id: content
        objectName: "contentView"
        anchors.fill: parent

        libraryViewModel: Component {
            LibraryViewModel {}
        }
        sidebar: Component {
            SidebarView {
                footer: Component {
                    AccountFooter {
                        entitlement: App.entitlement
                        isSignedIn: App.isSignedIn
                    }
                }
            }
        }
        detailRouter: Component {
            ContentRouter {
                onImportPageShown: App.reconcileEntitlement()
                importDetailPage: Component { ImportDetailView {} }
                processingPage: Component { ProcessingView {} }
                candidatesPage: Component { CandidatesView {} }
                exportPage: Component { ExportView {} }
                restylePage: Component {
                    RestyleOptionsPanel {
                        metadataCard: Component { MetadataPanel {} }
                    }
                }
            }
        }
        settingsPanel: Component {
            Settings.SettingsView {
                property int selectedTab: 0
                selection: selectedTab
                onSelectionEdited: tab => selectedTab = tab
            }
        }
        onboarding: Component {
            Settings.OnboardingFlow {
                property int currentStep: 0
                property int totalSteps: 0
                onCompleted: App.onboardingComplete = true
            }
        }
        signInSheet: Component {
            SignInSheet {
                id: sheet
                signal closeRequested()
                account: App.account
                onClosed: sheet.closeRequested()
            }
        }
    }

    // The container could not be built: nothing else can work, so this covers the window.
    Rectangle {
        objectName: "startupFailure"
        anchors.fill: parent
        visible: App.startupError !== ""
        color: DS.bg1
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 96, 520)
            spacing: 14
            Text {
                objectName: "startupFailureTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Kelvara cannot start")
                color: DS.textPrimary
                font: DS.font(20, Font.DemiBold)
            }
            Text {
                objectName: "startupFailureMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("The library database could not be opened: %1").arg(App.startupError)
                color: DS.textSecondary
                font: DS.font(13)
            }
            AccentCTAButton {
                objectName: "startupFailureQuit"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Quit")
                onClicked: Qt.quit()
            }
        }
    }

    AboutWindowOpener {
        window: Component { Settings.AboutWindow {} }
    }

    // What "Check now" found.
    Connections {
        target: App.updater
        function onUpdateCheckFinished(updateAvailable, latestVersion, downloadPage, error) {
            updateAlert.outcome = UpdateCheckPresenter.outcome(updateAvailable, latestVersion, downloadPage, error)
            updateAlert.shown = true
        }
    }
    Settings.SettingsAlert {
        id: updateAlert
        objectName: "updateCheckAlert"
        property var outcome: null
        title: outcome ? outcome.title : ""
        message: outcome ? outcome.message : ""
        acceptText: outcome ? outcome.acceptText : ""
        cancelText: outcome ? outcome.cancelText : ""
        onAccepted: {
            shown = false
            Qt.openUrlExternally(outcome.downloadPage)
        }
        onCancelled: shown = false
    }
}
