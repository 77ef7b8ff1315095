#include "tools/gpx/gpx_track.h"

#include <QDateTime>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <cstdio>

namespace gpx {
namespace {

constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;
constexpr double EARTH_RADIUS_M = 6371008.8;  // mean radius: plenty for the speed between fixes
constexpr const char* GPX_NAMESPACE = "http://www.topografix.com/GPX/1/1";
constexpr const char* TRACK_POINT_EXTENSION = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";

std::string at(const QXmlStreamReader& xml, const std::string& what) {
  return "line " + std::to_string(xml.lineNumber()) + ": " + what;
}

std::optional<double> number(QStringView text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> isoTime(const QString& text) {
  QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  // GPX times are UTC; one written without a zone is taken as UTC too, not as this machine's.
  if (t.timeSpec() == Qt::LocalTime) t.setTimeSpec(Qt::UTC);
  return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0;
}

// Inside a <trkpt>: its <time>, and a <speed> at any depth (GPX 1.0 has it in the point, 1.1
// programs put it among the extensions). Other elements are passed over.
void readPointContent(QXmlStreamReader& xml, TrackPoint& point) {
  int depth = 0;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const auto name = xml.name();
      if (name == u"time" && depth == 0) {
        point.time = isoTime(xml.readElementText(QXmlStreamReader::SkipChildElements));
      } else if (name == u"speed") {
        point.speed = number(xml.readElementText(QXmlStreamReader::SkipChildElements));
      } else {
        ++depth;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == 0) return;
      --depth;
    }
  }
}

}  // namespace

Track readTrack(std::string_view text) {
  Track track;
  QXmlStreamReader xml(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  bool rootSeen = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token != QXmlStreamReader::StartElement) continue;
    if (!rootSeen) {
      rootSeen = true;
      if (xml.name() != u"gpx") {
        track.error = "not a GPX file: the document is <" + xml.name().toString().toStdString() + ">, not <gpx>";
        return track;
      }
      continue;
    }
    if (xml.name() != u"trkpt") continue;
    const auto attributes = xml.attributes();
    const auto latitude = number(attributes.value(QLatin1String("lat")));
    const auto longitude = number(attributes.value(QLatin1String("lon")));
    if (!latitude || !longitude || std::fabs(*latitude) > 90.0 || std::fabs(*longitude) > 180.0) {
      track.error = at(xml, "a track point without a valid lat and lon");
      track.points.clear();
      return track;
    }
    TrackPoint point;
    point.latitude = *latitude;
    point.longitude = *longitude;
    readPointContent(xml, point);
    track.points.push_back(point);
  }
  if (xml.hasError()) {
    track.error = rootSeen ? at(xml, "not well-formed XML: " + xml.errorString().toStdString())
                           : "not a GPX file: " + at(xml, xml.errorString().toStdString());
    track.points.clear();
  } else if (!rootSeen) {
    track.error = "not a GPX file: the file holds no XML document";
  } else if (track.points.empty()) {
    track.error = "the GPX file holds no track point (<trkpt>)";
  }
  return track;
}

std::vector<double> speedsInKnots(const std::vector<TrackPoint>& points) {
  std::vector<double> knots(points.size(), 0.0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].speed) {
      knots[i] = *points[i].speed / METRES_PER_SECOND_PER_KNOT;
      continue;
    }
    if (i == 0 || !points[i].time || !points[i - 1].time) continue;
    const double seconds = *points[i].time - *points[i - 1].time;
    if (seconds <= 0.0) continue;
    // Haversine distance between the two fixes.
    constexpr double RADIANS = 3.14159265358979323846 / 180.0;
    const double lat1 = points[i - 1].latitude * RADIANS;
    const double lat2 = points[i].latitude * RADIANS;
    const double dLat = lat2 - lat1;
    const double dLon = (points[i].longitude - points[i - 1].longitude) * RADIANS;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    const double metres = 2.0 * EARTH_RADIUS_M * std::asin(std::min(1.0, std::sqrt(h)));
    knots[i] = metres / seconds / METRES_PER_SECOND_PER_KNOT;
  }
  return knots;
}

double secondsInMinute(double time) {
  const double whole = std::floor(time / 60.0) * 60.0;
  return std::round((time - whole) * 100.0) / 100.0;
}

std::string writeTrack(const std::vector<TrackPoint>& points, std::string_view name) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeDefaultNamespace(GPX_NAMESPACE);
  xml.writeNamespace(TRACK_POINT_EXTENSION, "gpxtpx");
  xml.writeStartElement(GPX_NAMESPACE, "gpx");
  xml.writeAttribute("version", "1.1");
  xml.writeAttribute("creator", "Quendrel gpx");
  xml.writeStartElement(GPX_NAMESPACE, "trk");
  xml.writeTextElement(GPX_NAMESPACE, "name", QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  xml.writeStartElement(GPX_NAMESPACE, "trkseg");
  char text[32];
  for (const TrackPoint& p : points) {
    xml.writeStartElement(GPX_NAMESPACE, "trkpt");
    std::snprintf(text, sizeof text, "%.7f", p.latitude);
    xml.writeAttribute("lat", text);
    std::snprintf(text, sizeof text, "%.7f", p.longitude);
    xml.writeAttribute("lon", text);
    if (p.time) {
      xml.writeTextElement(GPX_NAMESPACE, "time",
                           QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*p.time * 1000.0)), Qt::UTC)
                               .toString(Qt::ISODateWithMs));
    }
    if (p.speed) {
      xml.writeStartElement(GPX_NAMESPACE, "extensions");
      xml.writeStartElement(TRACK_POINT_EXTENSION, "TrackPointExtension");
      std::snprintf(text, sizeof text, "%.4f", *p.speed);
      xml.writeTextElement(TRACK_POINT_EXTENSION, "speed", text);
      xml.writeEndElement();
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  xml.writeEndDocument();
  return out.toStdString();
}

}  // namespace gpx
