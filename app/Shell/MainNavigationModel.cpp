/*
 * Keeps the window's selection, sidebar and settings state in step with notifications and with the
 * adopted library view model. Setters ignore an unchanged value and signal after storing, so a
 * slot reads the new state. Selections from QML, notifications and the library model all end in
 * setSelectedVideoId(). The library model is known just as a QObject: follow() finds its
 * properties by name, and selectFromLibrary() reads them when they change.
 */
#include "app/Shell/MainNavigationModel.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QTimer>

namespace kelvara {

MainNavigationModel::MainNavigationModel(QObject* parent) : MainNavigationModel(AppNotificationCenter::defaultCenter(), parent) {}

MainNavigationModel::MainNavigationModel(AppNotificationCenter& center, QObject* parent) : QObject(parent) {
  connect(&center, &AppNotificationCenter::posted, this,
          [this](const QString& name, const QVariant& object, const QVariantMap&) { received(name, object); });
}

// The QPointer is null if the model has already been destroyed, which makes the delete do nothing.
MainNavigationModel::~MainNavigationModel() { delete libraryViewModel_.data(); }

void MainNavigationModel::received(const QString& name, const QVariant& object) {
  if (name == app_notification::openSettings) {
    // The tab is set before the panel is shown, so the panel appears on the requested tab.
    setSettingsTab(static_cast<int>(app_notification::settingsTab(object)));
    setShowSettings(true);
  } else if (name == app_notification::importVideo) {
    // Needed although clearing the selection also hides the panel: with no video selected the
    // setter below returns early.
    setShowSettings(false);
    setSelectedVideoId(QString());
  }
}

void MainNavigationModel::setSelectedVideoId(const QString& id) {
  if (id == selectedVideoId_) return;
  selectedVideoId_ = id;
  Q_EMIT selectedVideoIdChanged();
  setShowSettings(false);
}

void MainNavigationModel::selectVideo(const QString& id) {
  // Choosing the video that is already selected must still leave the settings, and
  // setSelectedVideoId() would return before hiding them.
  setShowSettings(false);
  setSelectedVideoId(id);
}

void MainNavigationModel::setSidebarCollapsed(bool collapsed) {
  if (collapsed == sidebarCollapsed_) return;
  sidebarCollapsed_ = collapsed;
  Q_EMIT sidebarCollapsedChanged();
}

void MainNavigationModel::setShowSettings(bool show) {
  if (show == showSettings_) return;
  showSettings_ = show;
  Q_EMIT showSettingsChanged();
}

void MainNavigationModel::setSettingsTab(int tab) {
  const SettingsTab value = app_notification::settingsTab(QVariant(tab));
  if (value == settingsTab_) return;
  settingsTab_ = value;
  Q_EMIT settingsTabChanged();
}

QString MainNavigationModel::windowTitle() const {
  return showSettings_ ? QCoreApplication::translate("Shell", "Settings") : QString();
}

void MainNavigationModel::adoptLibraryViewModel(QObject* viewModel) {
  QObject* previous = libraryViewModel_.data();
  if (viewModel == previous) return;
  if (previous) {
    // deleteLater() keeps the old model alive until the event loop runs, so its signals are cut
    // off first.
    disconnect(previous, nullptr, this, nullptr);
    previous->deleteLater();
  }
  libraryViewModel_ = viewModel;
  if (viewModel) {
    // Keeps the QML engine's garbage collector from deleting a model that this object deletes
    // itself.
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    follow("lastImportedVideoId", "libraryLastImportedChanged()");
    follow("selectedProject", "librarySelectedProjectChanged()");
    // The load runs from the event loop, after the view has taken the new model.
    QTimer::singleShot(0, viewModel, [viewModel] { QMetaObject::invokeMethod(viewModel, "loadProjects"); });
  }
  Q_EMIT libraryViewModelChanged();
}

void MainNavigationModel::follow(const char* property, const char* slot) {
  const QMetaObject* meta = libraryViewModel_->metaObject();
  const int index = meta->indexOfProperty(property);
  if (index < 0) return;
  const QMetaMethod notify = meta->property(index).notifySignal();
  if (!notify.isValid()) return;
  // The slot text must match the declared signature exactly, as the lookup is by string and is not
  // checked when compiling.
  const QMetaMethod handler = metaObject()->method(metaObject()->indexOfSlot(slot));
  connect(libraryViewModel_, notify, this, handler);
}

void MainNavigationModel::selectFromLibrary(const char* property) {
  // Accepts a change just from the model now adopted; sender() is null when the slot is called
  // directly.
  if (!libraryViewModel_ || sender() != libraryViewModel_) return;
  const QVariant value = libraryViewModel_->property(property);
  const QString id = value.typeId() == QMetaType::QString ? value.toString() : QString();
  if (!id.isEmpty()) setSelectedVideoId(id);
}

void MainNavigationModel::libraryLastImportedChanged() { selectFromLibrary("lastImportedVideoId"); }
void MainNavigationModel::librarySelectedProjectChanged() { selectFromLibrary("selectedProject"); }

}  // namespace kelvara
