#include "mapdraw/workspace.h"

namespace mapdraw {

mapdata::DexLineReader& drawingReader(std::optional<mapdata::DexLineReader>& slot) {
  if (!slot) slot.emplace(failDrawing);
  return *slot;
}

}  // namespace mapdraw
