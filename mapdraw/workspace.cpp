#include "mapdraw/workspace.h"

namespace mapdraw {

mapdata::DexLineReader& drawingReader(DrawingService& s, std::optional<mapdata::DexLineReader>& slot) {
  if (!slot) slot.emplace(drawingWarningReport(s));
  return *slot;
}

}  // namespace mapdraw
