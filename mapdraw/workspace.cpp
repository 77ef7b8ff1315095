#include "mapdraw/workspace.h"

namespace mapdraw {

mapdata::DexLineReader& drawingReader(ProgramState& s, std::optional<mapdata::DexLineReader>& slot) {
  if (!slot) slot.emplace(drawingWarningReport(s));
  return *slot;
}

}  // namespace mapdraw
