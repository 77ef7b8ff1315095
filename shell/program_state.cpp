#include "shell/program_state.h"

ProgramState::ProgramState() {
  mapScaleOrder[0] = 3;
  mapScaleOrder[1] = 2;
  mapScaleOrder[2] = 1;
  for (auto& on : placeCategoryOn) on = 1;
}

ProgramState& programState() {
  static ProgramState state;
  return state;
}

geodesy::UtmResult convertToUtm(ProgramState& s, double latitude, double longitude) {
  s.geoInLatitude = latitude;
  s.geoInLongitude = longitude;
  const geodesy::UtmResult r = geodesy::utmFromGeographic(latitude, longitude);
  s.utmOutNorthing = r.entry[0].northing;
  s.utmOutEasting = r.entry[0].easting;
  s.utmOutZone = r.entry[0].zone;
  s.utmOutNorthing2 = r.entry[1].northing;
  s.utmOutEasting2 = r.entry[1].easting;
  s.utmOutZone2 = r.entry[1].zone;
  return r;
}
