#include "app/DesignSystem/ControlsStyle.h"

#include <QQuickStyle>
#include <QString>

namespace kelvara {

void applyControlsStyle() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

}  // namespace kelvara
