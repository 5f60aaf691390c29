#pragma once
// Which kind of run the processing screen starts: a full analysis, or a restyle that renders the
// existing clips again.

namespace kelvara {

enum class ProcessingStartMode { analyze, restyle };

}  // namespace kelvara
