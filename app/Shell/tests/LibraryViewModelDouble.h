#pragma once
// A stand-in for the library's view model with the properties the navigation follows: the
// videos, the last import and the selection as UUID texts ("" = none), and loadProjects().

#include <QObject>
#include <QString>
#include <QVariantList>

namespace kelvara::testing {

class LibraryViewModelDouble : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList filteredProjects MEMBER filteredProjects NOTIFY filteredProjectsChanged)
  Q_PROPERTY(QString lastImportedVideoId READ lastImportedVideoId WRITE setLastImportedVideoId NOTIFY lastImportedVideoIdChanged)
  Q_PROPERTY(QString selectedProject READ selectedProject WRITE setSelectedProject NOTIFY selectedProjectChanged)
  Q_PROPERTY(int loads MEMBER loads NOTIFY loadsChanged)

 public:
  using QObject::QObject;

  QString lastImportedVideoId() const { return lastImported_; }
  void setLastImportedVideoId(const QString& id) {
    if (id == lastImported_) return;
    lastImported_ = id;
    Q_EMIT lastImportedVideoIdChanged();
  }
  QString selectedProject() const { return selected_; }
  void setSelectedProject(const QString& id) {
    if (id == selected_) return;
    selected_ = id;
    Q_EMIT selectedProjectChanged();
  }
  Q_INVOKABLE void loadProjects() {
    ++loads;
    Q_EMIT loadsChanged();
  }

  QVariantList filteredProjects;
  int loads = 0;

 Q_SIGNALS:
  void filteredProjectsChanged();
  void lastImportedVideoIdChanged();
  void selectedProjectChanged();
  void loadsChanged();

 private:
  QString lastImported_;
  QString selected_;
};

}  // namespace kelvara::testing
