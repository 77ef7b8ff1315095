#pragma once
// An SDTS Topological Vector Profile transfer (USGS DLG-3), read from its catalogue module
// xxxxCATD.DDF: identification, spatial reference, lines with every attribute reference they
// carry, polygons, the neatline and area points, and the primary attribute modules.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dlg {

// A transfer that cannot be read; the message names the file and the problem.
class TransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A foreign identifier such as "ARDM 7": a module name and a record id.
struct ModuleReference {
  std::string module;
  long long rcid = 0;
  bool empty() const { return module.empty(); }
  friend bool operator==(const ModuleReference&, const ModuleReference&) = default;
};

// Easting and northing in metres, after the internal reference's scale and origin.
struct SpatialPoint {
  double x = 0.0;
  double y = 0.0;
};

struct SdtsLine {
  std::string module;  // "LE01"
  long long rcid = 0;
  std::vector<ModuleReference> attributes;  // every ATID reference, in order
  ModuleReference leftPolygon, rightPolygon, startNode, endNode;
  std::vector<SpatialPoint> points;
};

struct SdtsPolygon {
  std::string module;
  long long rcid = 0;
  std::string objectRepresentation;  // "PW" for the universe polygon, "PC" otherwise
  std::vector<ModuleReference> attributes;
};

struct SdtsPoint {
  std::string module;
  long long rcid = 0;
  std::string objectRepresentation;  // "NP" neatline corner, "NA" area point, ...
  std::vector<ModuleReference> attributes;
  ModuleReference area;  // the polygon of an area point
  SpatialPoint point;
};

// A primary attribute module: its labels ("ENTITY_LABEL", "ROUTE_NUMBER", ...) once, and the
// trimmed text values of each record by record id, kept in one buffer since a module holds
// thousands of short values.
class AttributeModule {
 public:
  std::string name;
  std::vector<std::string> labels;

  // Adds a record's values in the order of the labels (missing ones are empty); a record id
  // added again replaces the earlier values.
  void add(long long rcid, const std::vector<std::string>& values);
  bool has(long long rcid) const { return first_.count(rcid) > 0; }
  std::size_t size() const { return first_.size(); }
  // A record's value of a label; nothing when the record or the label does not exist.
  std::optional<std::string_view> value(long long rcid, std::string_view label) const;

 private:
  std::string text_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;  // offset and length of each value
  std::unordered_map<long long, std::size_t> first_;            // record id -> its first span
};

// One module listed in the catalogue.
struct CatalogueEntry {
  std::string module;   // "LE01"
  std::string type;     // "Line", "Polygon", "Point-Node", "Attribute Primary", ...
  std::string file;     // "RD01LE01.DDF"
  bool external = false;
};

struct SdtsTransfer {
  std::filesystem::path catalogPath;
  std::vector<CatalogueEntry> catalogue;
  std::string theme;   // two letters: "RD", "HY", "RR", "MT", "BD", "HP", ...
  std::string title;   // IDEN TITL, for example "CONCORD, MA / ROADS AND TRAILS"
  std::string referenceSystem;  // XREF RSNM, "UTM"
  std::string datum;            // XREF HDAT, "NAS" for NAD 27
  int zone = 0;
  std::vector<SdtsLine> lines;        // all line modules, in catalogue order
  std::vector<SdtsPolygon> polygons;  // all polygon modules
  std::vector<SdtsPoint> neatlinePoints;  // the NP modules: the sheet's corners
  std::vector<SdtsPoint> areaPoints;      // the NA modules
  std::map<std::string, AttributeModule> attributeModules;

  const AttributeModule* attributeModule(std::string_view name) const;
  bool hasRecord(const ModuleReference& reference) const;
  // The value of a label in the record that a reference names; nothing when the record does
  // not exist or its module has no such label.
  std::optional<std::string_view> attributeValue(const ModuleReference& reference, std::string_view label) const;
};

// The two-letter theme of a transfer from its catalogue alone (the "A..F" feature attribute
// module, else the catalogue file's name), for a quick look before reading everything.
std::string transferTheme(const std::filesystem::path& catalogPath);

// Reads the transfer whose catalogue module is catalogPath. Reads only the modules that the
// conversion uses; a module that is needed but missing, or a damaged file, gives a TransferError
// that names the file.
SdtsTransfer readTransfer(const std::filesystem::path& catalogPath);

}  // namespace dlg
