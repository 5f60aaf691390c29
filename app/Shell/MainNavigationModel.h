#pragma once
// The main window's navigation state: the selected video, the sidebar's collapsed state, the
// library view model of the current showing, and whether the settings panel is shown on which
// tab. MainNavigationView.qml lays it out; every rule of it is here.
//
// Reactions
// - "openSettings": the tab is the notification's object when it is a SettingsTab, else general;
//   then the panel is shown.
// - "importVideo": the panel is hidden and no video is selected.
// - Any change of the selected video (by any path) hides the panel.
// - The library view model's `lastImportedVideoId` or `selectedProject` changing to a video
//   selects that video; a change to none ("") changes nothing. Only changes count, not the value
//   present when the view model is adopted.
//
// Videos are UUID texts; "" is none. The library view model is any QObject with the text
// properties `lastImportedVideoId` and `selectedProject` (with notify signals), the list
// `filteredProjects` and the invokable `loadProjects()`; a property it lacks is simply not
// followed.
//
// GUI thread only. The adopted view model is owned by this object (C++ ownership) and deleted
// when the next one replaces it or this object goes.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/Foundation/AppNotifications.h"

namespace kelvara {

class MainNavigationModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString selectedVideoId READ selectedVideoId WRITE setSelectedVideoId NOTIFY selectedVideoIdChanged)
  Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed WRITE setSidebarCollapsed NOTIFY sidebarCollapsedChanged)
  Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY sidebarCollapsedChanged)
  Q_PROPERTY(QObject* libraryViewModel READ libraryViewModel NOTIFY libraryViewModelChanged)
  Q_PROPERTY(bool showSettings READ showSettings NOTIFY showSettingsChanged)
  /// A SettingsTab as its number (general 0, storage 1, account 2, credits 3).
  Q_PROPERTY(int settingsTab READ settingsTab WRITE setSettingsTab NOTIFY settingsTabChanged)
  /// "Settings" (translated) while the panel is shown, otherwise empty.
  Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY showSettingsChanged)

  Q_PROPERTY(double expandedSidebarWidth READ expandedSidebarWidth CONSTANT)
  Q_PROPERTY(double collapsedSidebarWidth READ collapsedSidebarWidth CONSTANT)
  Q_PROPERTY(int sidebarAnimationDuration READ sidebarAnimationDuration CONSTANT)
  Q_PROPERTY(double minimumWidth READ minimumWidth CONSTANT)
  Q_PROPERTY(double minimumHeight READ minimumHeight CONSTANT)
  Q_PROPERTY(QColor dividerTop READ dividerTop CONSTANT)
  Q_PROPERTY(QColor dividerBottom READ dividerBottom CONSTANT)

 public:
  static constexpr double expandedWidth = 248;  ///< points
  static constexpr double collapsedWidth = 56;  ///< points
  static constexpr int animationMs = 200;       ///< ease-in-out

  explicit MainNavigationModel(QObject* parent = nullptr);
  MainNavigationModel(AppNotificationCenter& center, QObject* parent = nullptr);
  ~MainNavigationModel() override;

  QString selectedVideoId() const { return selectedVideoId_; }
  void setSelectedVideoId(const QString& id);
  bool sidebarCollapsed() const { return sidebarCollapsed_; }
  void setSidebarCollapsed(bool collapsed);
  double sidebarWidth() const { return sidebarCollapsed_ ? collapsedWidth : expandedWidth; }
  QObject* libraryViewModel() const { return libraryViewModel_; }
  bool showSettings() const { return showSettings_; }
  int settingsTab() const { return static_cast<int>(settingsTab_); }
  void setSettingsTab(int tab);
  SettingsTab tab() const { return settingsTab_; }
  QString windowTitle() const;

  double expandedSidebarWidth() const { return expandedWidth; }
  double collapsedSidebarWidth() const { return collapsedWidth; }
  int sidebarAnimationDuration() const { return animationMs; }
  double minimumWidth() const { return 880; }
  double minimumHeight() const { return 640; }
  QColor dividerTop() const { return QColor::fromRgbF(1, 1, 1, 0.12F); }
  QColor dividerBottom() const { return QColor::fromRgbF(1, 1, 1, 0.04F); }

  /// The sidebar's selection: hides the panel first, then stores the video.
  Q_INVOKABLE void selectVideo(const QString& id);
  Q_INVOKABLE void toggleSidebar() { setSidebarCollapsed(!sidebarCollapsed_); }
  Q_INVOKABLE void closeSettings() { setShowSettings(false); }
  /// The view came on screen with a fresh library view model (or none): it replaces the previous
  /// one, which is deleted, and its `loadProjects()` is started from the event loop.
  Q_INVOKABLE void adoptLibraryViewModel(QObject* viewModel);

 Q_SIGNALS:
  void selectedVideoIdChanged();
  void sidebarCollapsedChanged();
  void libraryViewModelChanged();
  void showSettingsChanged();
  void settingsTabChanged();

 private Q_SLOTS:
  void libraryLastImportedChanged();
  void librarySelectedProjectChanged();

 private:
  void received(const QString& name, const QVariant& object);
  void setShowSettings(bool show);
  void follow(const char* property, const char* slot);
  void selectFromLibrary(const char* property);

  QString selectedVideoId_;
  bool sidebarCollapsed_ = false;
  QPointer<QObject> libraryViewModel_;
  bool showSettings_ = false;
  SettingsTab settingsTab_ = SettingsTab::general;
};

}  // namespace kelvara
