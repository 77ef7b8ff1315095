#include "mapdraw/view_geometry.h"

#include <cmath>
#include <cstdint>
#include "model/fix.h"

namespace mapdraw {

OverviewView overviewView(double extentY, int widthPels, int heightPels, double centreLatitudeMicro,
                          double centreLongitudeMicro) {
  OverviewView v;
  v.originY = centreLatitudeMicro - extentY / 2;
  const double centreRadians = (v.originY + extentY / 2) * VIEW_PI / 180000000.0;
  v.aspect = (static_cast<double>(widthPels) / heightPels) / std::cos(centreRadians);
  v.extentX = v.aspect * extentY;
  v.originX = centreLongitudeMicro + v.extentX / 2;
  // Pels per degree: the pel counts times a million over micro-degrees.
  v.scaleY = toMicroDegrees(heightPels) / extentY;
  v.scaleX = toMicroDegrees(widthPels) / v.extentX;
  return v;
}

HundredKView hundredKView(double extentY, int widthPels, int heightPels, const geodesy::UtmResult& centre) {
  HundredKView v;
  v.scale = heightPels / extentY;
  v.centreEastingCm = 100 * centre.entry[0].easting;
  v.centreNorthingCm = 100 * centre.entry[0].northing;
  v.centreEastingCm2 = 100 * centre.entry[1].easting;
  v.centreNorthingCm2 = 100 * centre.entry[1].northing;
  v.zone = centre.entry[0].zone;
  v.zone2 = centre.entry[1].zone;
  v.originY = v.centreNorthingCm - extentY / 2;
  v.extentX = (static_cast<double>(widthPels) / heightPels) * extentY;
  v.originX = v.centreEastingCm - v.extentX / 2;
  return v;
}

}  // namespace mapdraw
