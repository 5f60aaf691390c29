#pragma once
// What the settings panel decides: its tabs (label, symbol) in sidebar order, the row fills and
// the hover rule, the panel title, the storage page when the application has one, and the life
// of the preferences model — a fresh SettingsViewModel each time the panel comes on screen
// (appear), saved once when it leaves (disappear), also when the application quits while the
// panel is shown or when the panel is destroyed without leaving first.
//
// Tabs cross into QML as the SettingsTab numbers (general 0 … credits 3); a number outside is
// treated as general.
//
// GUI thread only. The UserDefaults it writes are UserDefaults::standard() unless a test hands
// in its own before appear().

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/Settings/SettingsViewModel.h"
#include "app/Foundation/AppNotifications.h"

namespace kelvara {

class UserDefaults;

class SettingsPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  /// [{tab: number, label: translated text, symbol: symbol name}] in sidebar order.
  Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
  /// The preferences model while the panel is on screen; null before appear() and after disappear().
  Q_PROPERTY(kelvara::SettingsViewModel* viewModel READ viewModel NOTIFY viewModelChanged)
  /// The tab under the pointer, or -1.
  Q_PROPERTY(int hoveredTab READ hoveredTab NOTIFY hoveredTabChanged)
  /// The storage page's QML file when the application has one; empty otherwise.
  Q_PROPERTY(QUrl storageTabSource READ storageTabSource CONSTANT)

 public:
  explicit SettingsPanelModel(QObject* parent = nullptr);
  ~SettingsPanelModel() override;

  /// Tests: the settings the models read and save (must outlive this panel).
  void setUserDefaults(UserDefaults* defaults) { defaults_ = defaults; }

  QVariantList tabs() const;
  SettingsViewModel* viewModel() const { return viewModel_; }
  int hoveredTab() const { return hovered_ ? static_cast<int>(*hovered_) : -1; }
  QUrl storageTabSource() const;

  /// The panel came on screen: makes a fresh preferences model (none when one exists already).
  Q_INVOKABLE void appear();
  /// The panel left the screen: saves and drops the model (nothing when there is none).
  Q_INVOKABLE void disappear();

  Q_INVOKABLE void pointerEntered(int tab);
  Q_INVOKABLE void pointerLeft(int tab);

  /// The translated label of a tab (the title bar shows the selected one).
  Q_INVOKABLE QString tabLabel(int tab) const;
  /// The fill behind a sidebar row for the given selection and hovered tab (-1 for none).
  Q_INVOKABLE QColor rowFill(int row, int selected, int hovered) const;

  static SettingsTab tabFromNumber(int number);

 Q_SIGNALS:
  void viewModelChanged();
  void hoveredTabChanged();

 private:
  UserDefaults& defaults() const;

  UserDefaults* defaults_ = nullptr;
  QPointer<SettingsViewModel> viewModel_;
  std::optional<SettingsTab> hovered_;
};

}  // namespace kelvara
