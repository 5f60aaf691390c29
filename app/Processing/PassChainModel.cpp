/*
 * Turns the run state that QML sets as plain texts and a number into the row maps the chain draws.
 * The setters go through assign(), which signals a real change. A reader then calls rows(), which
 * converts the stored texts with inputs(), lets pass_chain derive the rows and flattens them with
 * rowMap(). Nothing derived is cached, so the inputs may be set in any order.
 */
#include "app/Processing/PassChainModel.h"
#include "app/Foundation/QtText.h"

#include <QVariantMap>

namespace kelvara {
namespace {

QString stateText(pass_chain::RowState state) {
  switch (state) {
    case pass_chain::RowState::upcoming: return QStringLiteral("upcoming");
    case pass_chain::RowState::active: return QStringLiteral("active");
    case pass_chain::RowState::completed: return QStringLiteral("completed");
    case pass_chain::RowState::failed: return QStringLiteral("failed");
  }
  return {};
}

// An empty QML string stands for "none" and must not reach the row logic as a present but blank
// text.
std::optional<QString> present(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); }

// An equal value returns before the signal, so rewriting the same input does not make QML rebuild
// its rows.
template <class T>
void assign(PassChainModel& model, T& field, const T& value) {
  if (field == value) return;
  field = value;
  Q_EMIT model.inputsChanged();
}

}  // namespace

void PassChainModel::setCurrentPass(const QString& v) { assign(*this, currentPass_, v); }
void PassChainModel::setStatus(const QString& v) { assign(*this, status_, v); }
void PassChainModel::setPassProgress(double v) { assign(*this, passProgress_, v); }
void PassChainModel::setStatusDetail(const QString& v) { assign(*this, statusDetail_, v); }
void PassChainModel::setEstimatedTimeRemaining(const QString& v) { assign(*this, eta_, v); }

pass_chain::Inputs PassChainModel::inputs() const {
  pass_chain::Inputs in;
  // Unlike the status below, an unrecognised pass name gets no fallback value.
  in.currentPass = fromRaw<PassType>(currentPass_.toStdString());
  in.status = fromRaw<JobStatus>(status_.toStdString()).value_or(JobStatus::pending);
  in.passProgress = passProgress_;
  in.statusDetail = present(statusDetail_);
  in.estimatedTimeRemaining = present(eta_);
  return in;
}

QVariantMap PassChainModel::rowMap(const pass_chain::Row& row) {
  const auto title = pass_chain::passTitle(row.pass);
  return {
      {QStringLiteral("pass"), rawName(row.pass)},
      {QStringLiteral("state"), stateText(row.state)},
      {QStringLiteral("index"), static_cast<qint64>(row.index)},
      {QStringLiteral("title"), title.title},
      {QStringLiteral("subtitle"), title.subtitle},
      {QStringLiteral("itemText"), pass_chain::itemText(row)},
      {QStringLiteral("percentText"), QString::number(pass_chain::percent(row.progress)) + u'%'},
      {QStringLiteral("progress"), row.progress},
      {QStringLiteral("timeText"), pass_chain::timeText(row)},
      {QStringLiteral("isPaused"), row.isPaused},
  };
}

QVariantList PassChainModel::rows() const {
  QVariantList list;
  for (const auto& row : pass_chain::rows(inputs())) list << rowMap(row);
  return list;
}

}  // namespace kelvara
