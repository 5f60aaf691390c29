/*
 * Ties the life of a SettingsViewModel to the panel's time on screen and turns the tab numbers QML
 * sends into the values the settings_tabs rules work on. appear() creates the model and
 * disappear() saves and releases it; the quit handler and the destructor save a model that is
 * still held. The hover calls keep one optional tab and signal only when it changes.
 */
#include "app/Settings/SettingsPanelModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QVariantMap>

#include "app/Settings/SettingsTabs.h"
#include "app/Shell/UserDefaults.h"

namespace kelvara {
namespace {

// Where qt_add_qml_module puts the storage page of this module, when it is built.
const QString storagePagePath = QStringLiteral(":/qt/qml/Kelvara/Settings/Storage/StorageSettingsTab.qml");

}  // namespace

SettingsPanelModel::SettingsPanelModel(QObject* parent) : QObject(parent) {
  // Quitting while the panel is open would otherwise lose the choices made in it.
  if (auto* app = QCoreApplication::instance()) {
    // With this as the context object the connection ends with the panel, so the lambda cannot run
    // on a destroyed one.
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      if (viewModel_) viewModel_->save();
    });
  }
}

// The model is a child of this object and is deleted only after this body, so it can still be
// saved here.
SettingsPanelModel::~SettingsPanelModel() {
  if (viewModel_) viewModel_->save();
}

UserDefaults& SettingsPanelModel::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

// Compares against the known tabs instead of casting, so 7 or -1 gives general and not an invalid
// enum value.
SettingsTab SettingsPanelModel::tabFromNumber(int number) {
  for (SettingsTab tab : settings_tabs::allTabs) {
    if (static_cast<int>(tab) == number) return tab;
  }
  return SettingsTab::general;
}

QVariantList SettingsPanelModel::tabs() const {
  QVariantList list;
  for (SettingsTab tab : settings_tabs::allTabs) {
    list.append(QVariantMap{{QStringLiteral("tab"), static_cast<int>(tab)},
                            {QStringLiteral("label"), tabLabel(static_cast<int>(tab))},
                            {QStringLiteral("symbol"), settings_tabs::symbol(tab)}});
  }
  return list;
}

QUrl SettingsPanelModel::storageTabSource() const {
  if (!QFile::exists(storagePagePath)) return {};
  // The path already begins with ":/", so putting "qrc" in front gives the "qrc:/" form a URL
  // needs, while QFile takes the bare path.
  return QUrl(QStringLiteral("qrc") + storagePagePath);
}

void SettingsPanelModel::appear() {
  if (viewModel_) return;
  viewModel_ = new SettingsViewModel(defaults(), this);
  Q_EMIT viewModelChanged();
}

void SettingsPanelModel::disappear() {
  if (!viewModel_) return;
  SettingsViewModel* leaving = viewModel_;
  leaving->save();
  // Cleared before the signal, so that bindings reading viewModel again get null and neither the
  // destructor nor the quit handler saves this model a second time.
  viewModel_ = nullptr;
  Q_EMIT viewModelChanged();
  // The tab may still hold it while QML tears down; it goes with the next event-loop turn.
  leaving->deleteLater();
}

void SettingsPanelModel::pointerEntered(int tab) {
  const auto next = settings_tabs::hoverEntered(hovered_, tabFromNumber(tab));
  if (next == hovered_) return;
  hovered_ = next;
  Q_EMIT hoveredTabChanged();
}

void SettingsPanelModel::pointerLeft(int tab) {
  // If row 2 was entered before row 1 reports its leave, hovered_ stays 2 and no signal goes out.
  const auto next = settings_tabs::hoverLeft(hovered_, tabFromNumber(tab));
  if (next == hovered_) return;
  hovered_ = next;
  Q_EMIT hoveredTabChanged();
}

QString SettingsPanelModel::tabLabel(int tab) const {
  // The raw value is the translation key.
  const QByteArray key = settings_tabs::rawValue(tabFromNumber(tab)).toUtf8();
  return QCoreApplication::translate("SettingsView", key.constData());
}

QColor SettingsPanelModel::rowFill(int row, int selected, int hovered) const {
  std::optional<SettingsTab> hover;
  // A negative number must stay "no hover": tabFromNumber() would turn -1 into general and light
  // up that row.
  if (hovered >= 0) hover = tabFromNumber(hovered);
  return settings_tabs::rowFill(tabFromNumber(row), tabFromNumber(selected), hover);
}

}  // namespace kelvara
