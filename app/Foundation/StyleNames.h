#pragma once
// The names under which the caption and tagline card presets are offered, in the order the
// menus list them, and how their size factors read. Looked up in the interface's translations each time; any thread that has a
// QCoreApplication.

#include <QString>
#include <QVariantList>

#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara::style_names {

QString captionStyleDisplayName(CaptionStylePreset preset);
QString taglineCardStyleDisplayName(TaglineCardStylePreset preset);

/// Every caption preset as {raw, name}, in declaration order.
QVariantList captionStyleItems();
/// The tagline card presets a menu offers as {raw, name}: titleCardWhite, coverCardTopSafe,
/// stickerBouncy, titleBarSlim, glassOutlined (never none: a switch stands for it).
QVariantList taglineCardStyleItems();

/// A caption or card size factor as shown beside its slider: "1.00×" (a full stop whatever the
/// locale; not finite reads as 1.00×).
QString fontScaleText(double scale);

}  // namespace kelvara::style_names
