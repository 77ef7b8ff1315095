#include "tools/dlg2dex/sdts_transfer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <tuple>

#include "tools/dlg2dex/iso8211.h"

namespace dlg {

void AttributeModule::add(long long rcid, const std::vector<std::string>& values) {
  first_[rcid] = spans_.size();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string_view value = i < values.size() ? std::string_view(values[i]) : std::string_view();
    spans_.emplace_back(static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(value.size()));
    text_ += value;
  }
}

std::optional<std::string_view> AttributeModule::value(long long rcid, std::string_view label) const {
  const auto it = first_.find(rcid);
  if (it == first_.end()) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label) {
      const auto [offset, length] = spans_[it->second + i];
      return std::string_view(text_).substr(offset, length);
    }
  return std::nullopt;
}

const AttributeModule* SdtsTransfer::attributeModule(std::string_view name) const {
  const auto it = attributeModules.find(std::string(name));
  return it == attributeModules.end() ? nullptr : &it->second;
}

std::optional<std::string_view> SdtsTransfer::attributeValue(const ModuleReference& reference, std::string_view label) const {
  const AttributeModule* module = attributeModule(reference.module);
  if (!module) return std::nullopt;
  return module->value(reference.rcid, label);
}

bool SdtsTransfer::hasRecord(const ModuleReference& reference) const {
  const AttributeModule* module = attributeModule(reference.module);
  return module && module->has(reference.rcid);
}

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Subfield> subfield(const std::vector<Subfield>& subfields, std::string_view label) {
  for (const auto& s : subfields)
    if (s.label == label) return s;
  return std::nullopt;
}

// Reading one module, with the file and record in every message.
struct ModuleReader {
  explicit ModuleReader(const Iso8211Module& read) : module(read), records(read) {}

  const Iso8211Module& module;
  RecordReader records;
  std::size_t recordNumber = 0;
  mutable std::vector<Subfield> scratch;  // reused from field to field

  // The next record, valid until the next call; null at the end.
  const Iso8211Record* next() {
    try {
      const Iso8211Record* record = records.next();
      recordNumber = records.recordNumber();
      return record;
    } catch (const Iso8211Error& error) {
      throw TransferError(error.what());
    }
  }

  [[noreturn]] void fail(const std::string& problem) const {
    if (recordNumber == 0) throw TransferError(module.fileName + ": " + problem);
    throw TransferError(module.fileName + ": record " + std::to_string(recordNumber) + ": " + problem);
  }

  // The field's subfields, valid until the next call.
  const std::vector<Subfield>& subfields(const Field& field) const {
    try {
      splitSubfields(field, scratch);
    } catch (const Iso8211Error& error) {
      fail(error.what());
    }
    return scratch;
  }

  std::string text(const std::vector<Subfield>& subfields, std::string_view label) const {
    const auto s = subfield(subfields, label);
    return s ? std::string(s->text()) : std::string();
  }

  long long integer(const std::vector<Subfield>& subfields, std::string_view label) const {
    const auto s = subfield(subfields, label);
    if (!s) fail("subfield " + std::string(label) + " is missing");
    const auto value = s->integer();
    if (!value) fail("subfield " + std::string(label) + " is not a number: '" + std::string(s->text()) + "'");
    return *value;
  }

  double real(const std::vector<Subfield>& subfields, std::string_view label, double fallback) const {
    const auto s = subfield(subfields, label);
    if (!s || s->text().empty()) return fallback;
    const auto value = s->real();
    if (!value || !std::isfinite(*value)) fail("subfield " + std::string(label) + " is not a number: '" + std::string(s->text()) + "'");
    return *value;
  }

  // The references of a field of MODN and RCID subfields (ATID, PIDL, ARID, ...), in order.
  std::vector<ModuleReference> references(const Field& field) const {
    std::vector<ModuleReference> out;
    for (const auto& s : subfields(field)) {
      if (s.label == "MODN") {
        out.push_back(ModuleReference{std::string(s.text()), 0});
      } else if (s.label == "RCID") {
        const auto value = s.integer();
        if (!value) fail(field.definition->tag + " holds a record id that is not a number: '" + std::string(s.text()) + "'");
        if (out.empty()) out.push_back(ModuleReference{});
        out.back().rcid = *value;
      }
    }
    // A reference field padded with blanks (no module) refers to nothing.
    std::erase_if(out, [](const ModuleReference& r) { return r.module.empty(); });
    return out;
  }

  ModuleReference reference(const Iso8211Record& record, std::string_view tag) const {
    const Field* field = record.field(tag);
    if (!field) return {};
    auto refs = references(*field);
    return refs.empty() ? ModuleReference{} : refs.front();
  }

  void appendAttributes(const Iso8211Record& record, std::vector<ModuleReference>& out) const {
    for (const auto& field : record.fields)
      if (field.definition->tag == "ATID") {
        auto refs = references(field);
        out.insert(out.end(), refs.begin(), refs.end());
      }
  }

  // The object's own record id from its identifying field (LINE, POLY, PNTS, ATPR).
  std::pair<long long, std::string> identity(const Iso8211Record& record, std::string_view tag) const {
    const Field* field = record.field(tag);
    if (!field) fail("it has no " + std::string(tag) + " field");
    const auto& s = subfields(*field);
    return {integer(s, "RCID"), text(s, "OBRP")};
  }
};

// How the spatial addresses are stored and scaled (IREF).
struct InternalReference {
  std::string format = "BI32";
  double scaleX = 1.0, scaleY = 1.0, originX = 0.0, originY = 0.0;
};

std::optional<double> coordinate(const Subfield& s, const InternalReference& reference) {
  if (s.format && s.format->type == 'B') {
    const std::string format = upper(reference.format);
    std::uint64_t bits = 0;
    for (char c : s.raw) bits = (bits << 8) | static_cast<unsigned char>(c);
    if (format.rfind("BFP", 0) == 0) {
      if (s.raw.size() == 4) {
        float value;
        const auto narrow = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &narrow, sizeof value);
        return value;
      }
      if (s.raw.size() == 8) {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      return std::nullopt;
    }
    if (format.rfind("BUI", 0) == 0) return static_cast<double>(bits);
    return s.real();
  }
  return s.real();
}

std::vector<SpatialPoint> spatialAddresses(const ModuleReader& reader, const Iso8211Record& record,
                                           const InternalReference& reference) {
  std::vector<SpatialPoint> points;
  for (const auto& field : record.fields) {
    if (field.definition->tag != "SADR") continue;
    SpatialPoint point;
    bool haveX = false;
    for (const auto& s : reader.subfields(field)) {
      if (s.label != "X" && s.label != "Y") continue;
      const auto value = coordinate(s, reference);
      if (!value || !std::isfinite(*value)) reader.fail("a coordinate of SADR is not a number");
      if (s.label == "X") {
        point.x = reference.originX + *value * reference.scaleX;
        haveX = true;
      } else {
        if (!haveX) reader.fail("SADR holds a Y without its X");
        point.y = reference.originY + *value * reference.scaleY;
        points.push_back(point);
        haveX = false;
      }
    }
    if (haveX) reader.fail("SADR holds an X without its Y");
  }
  return points;
}

struct TransferFiles {
  std::filesystem::path folder;
  std::map<std::string, std::filesystem::path> byUpperName;  // the folder's files
  std::string catalogName;

  [[noreturn]] void fail(const std::string& problem) const { throw TransferError(catalogName + ": " + problem); }

  Iso8211Module read(const CatalogueEntry& entry) const {
    const auto it = byUpperName.find(upper(entry.file));
    if (it == byUpperName.end())
      fail("module " + entry.module + " is missing: no file " + entry.file + " beside the catalogue");
    try {
      return readIso8211File(it->second, RecordParsing::Streaming);
    } catch (const Iso8211Error& error) {
      throw TransferError(error.what());
    }
  }
};

Iso8211Module readCatalogModule(const std::filesystem::path& catalogPath) {
  try {
    return readIso8211File(catalogPath, RecordParsing::Streaming);
  } catch (const Iso8211Error& error) {
    throw TransferError(error.what());
  }
}

std::vector<CatalogueEntry> catalogueEntries(const Iso8211Module& module) {
  ModuleReader reader(module);
  std::vector<CatalogueEntry> entries;
  while (const Iso8211Record* next = reader.next()) {
    const Iso8211Record& record = *next;
    const Field* field = record.field("CATD");
    if (!field) continue;
    const auto& s = reader.subfields(*field);
    CatalogueEntry entry;
    entry.module = upper(reader.text(s, "NAME"));
    entry.type = reader.text(s, "TYPE");
    entry.file = reader.text(s, "FILE");
    entry.external = upper(reader.text(s, "EXTR")) == "Y";
    if (!entry.module.empty()) entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw TransferError(module.fileName + ": it is not an SDTS catalogue (no CATD records)");
  return entries;
}

bool isFeatureAttributeModule(const std::string& name) {
  return name.size() == 4 && name[0] == 'A' && name[3] == 'F' && std::isalpha(static_cast<unsigned char>(name[1])) &&
         std::isalpha(static_cast<unsigned char>(name[2]));
}

std::string themeOf(const std::vector<CatalogueEntry>& entries, const std::filesystem::path& catalogPath) {
  for (const auto& entry : entries)
    if (!entry.external && isFeatureAttributeModule(entry.module)) return entry.module.substr(1, 2);
  const std::string name = upper(catalogPath.filename().string());
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && std::isalpha(static_cast<unsigned char>(name[1])))
    return name.substr(0, 2);
  return {};
}

bool typeIs(const CatalogueEntry& entry, std::string_view type) { return upper(entry.type) == upper(type); }

}  // namespace

std::string transferTheme(const std::filesystem::path& catalogPath) {
  const auto module = readCatalogModule(catalogPath);
  return themeOf(catalogueEntries(module), catalogPath);
}

SdtsTransfer readTransfer(const std::filesystem::path& catalogPath) {
  SdtsTransfer transfer;
  transfer.catalogPath = catalogPath;
  const auto catalogModule = readCatalogModule(catalogPath);
  transfer.catalogue = catalogueEntries(catalogModule);
  transfer.theme = themeOf(transfer.catalogue, catalogPath);

  TransferFiles files;
  files.catalogName = messageName(catalogPath);
  files.folder = catalogPath.parent_path().empty() ? std::filesystem::path(".") : catalogPath.parent_path();
  std::error_code error;
  for (std::filesystem::directory_iterator it(files.folder, error), end; !error && it != end; it.increment(error))
    files.byUpperName.emplace(upper(it->path().filename().string()), it->path());
  if (error) files.fail("its folder cannot be listed (" + error.message() + ")");

  auto single = [&](std::string_view name) -> const CatalogueEntry& {
    for (const auto& entry : transfer.catalogue)
      if (entry.module == name && !entry.external) return entry;
    files.fail("the catalogue lists no " + std::string(name) + " module");
  };

  {
    const auto module = files.read(single("IDEN"));
    ModuleReader reader(module);
    while (const Iso8211Record* next = reader.next()) {
      const Iso8211Record& record = *next;
      if (const Field* field = record.field("IDEN")) transfer.title = reader.text(reader.subfields(*field), "TITL");
    }
  }

  InternalReference internal;
  {
    const auto module = files.read(single("IREF"));
    ModuleReader reader(module);
    bool found = false;
    while (const Iso8211Record* next = reader.next()) {
      const Iso8211Record& record = *next;
      const Field* field = record.field("IREF");
      if (!field || found) continue;
      const auto& s = reader.subfields(*field);
      internal.format = reader.text(s, "HFMT");
      internal.scaleX = reader.real(s, "SFAX", 1.0);
      internal.scaleY = reader.real(s, "SFAY", 1.0);
      internal.originX = reader.real(s, "XORG", 0.0);
      internal.originY = reader.real(s, "YORG", 0.0);
      found = true;
    }
    if (!found) throw TransferError(module.fileName + ": it has no IREF record");
  }

  {
    const auto module = files.read(single("XREF"));
    ModuleReader reader(module);
    bool found = false;
    while (const Iso8211Record* next = reader.next()) {
      const Iso8211Record& record = *next;
      const Field* field = record.field("XREF");
      if (!field || found) continue;
      const auto& s = reader.subfields(*field);
      transfer.referenceSystem = upper(reader.text(s, "RSNM"));
      transfer.datum = upper(reader.text(s, "HDAT"));
      const auto zone = subfield(s, "ZONE");
      if (zone && !zone->text().empty()) {
        const auto value = zone->integer();
        if (!value || *value < 1 || *value > 60) reader.fail("ZONE is not a UTM zone: '" + std::string(zone->text()) + "'");
        transfer.zone = static_cast<int>(*value);
      }
      found = true;
    }
    if (!found) throw TransferError(module.fileName + ": it has no XREF record");
  }

  bool anyLines = false, anyPolygons = false, anyNeatline = false;
  for (const auto& entry : transfer.catalogue) {
    if (entry.external) continue;
    if (typeIs(entry, "Line")) {
      anyLines = true;
      const auto module = files.read(entry);
      ModuleReader reader(module);
      while (const Iso8211Record* next = reader.next()) {
        const Iso8211Record& record = *next;
        SdtsLine line;
        line.module = entry.module;
        line.rcid = reader.identity(record, "LINE").first;
        reader.appendAttributes(record, line.attributes);
        line.leftPolygon = reader.reference(record, "PIDL");
        line.rightPolygon = reader.reference(record, "PIDR");
        line.startNode = reader.reference(record, "SNID");
        line.endNode = reader.reference(record, "ENID");
        line.points = spatialAddresses(reader, record, internal);
        transfer.lines.push_back(std::move(line));
      }
    } else if (typeIs(entry, "Polygon")) {
      anyPolygons = true;
      const auto module = files.read(entry);
      ModuleReader reader(module);
      while (const Iso8211Record* next = reader.next()) {
        const Iso8211Record& record = *next;
        SdtsPolygon polygon;
        polygon.module = entry.module;
        std::tie(polygon.rcid, polygon.objectRepresentation) = reader.identity(record, "POLY");
        reader.appendAttributes(record, polygon.attributes);
        transfer.polygons.push_back(std::move(polygon));
      }
    } else if (typeIs(entry, "Point-Node") && (entry.module.rfind("NP", 0) == 0 || entry.module.rfind("NA", 0) == 0)) {
      const bool neatline = entry.module.rfind("NP", 0) == 0;
      anyNeatline = anyNeatline || neatline;
      const auto module = files.read(entry);
      ModuleReader reader(module);
      while (const Iso8211Record* next = reader.next()) {
        const Iso8211Record& record = *next;
        SdtsPoint point;
        point.module = entry.module;
        std::tie(point.rcid, point.objectRepresentation) = reader.identity(record, "PNTS");
        reader.appendAttributes(record, point.attributes);
        point.area = reader.reference(record, "ARID");
        const auto addresses = spatialAddresses(reader, record, internal);
        if (addresses.size() != 1) reader.fail("a point has " + std::to_string(addresses.size()) + " spatial addresses");
        point.point = addresses.front();
        (neatline ? transfer.neatlinePoints : transfer.areaPoints).push_back(std::move(point));
      }
    } else if (typeIs(entry, "Attribute Primary") && entry.module != "AHDR") {
      const auto module = files.read(entry);
      ModuleReader reader(module);
      AttributeModule attributes;
      attributes.name = entry.module;
      if (const auto* definition = module.definition("ATTP")) attributes.labels = definition->labels;
      std::vector<std::string> values;
      while (const Iso8211Record* next = reader.next()) {
        const Iso8211Record& record = *next;
        const long long rcid = reader.identity(record, "ATPR").first;
        std::size_t count = 0;
        if (const Field* field = record.field("ATTP")) {
          const auto& subfields = reader.subfields(*field);
          if (values.size() < subfields.size()) values.resize(subfields.size());
          for (const auto& s : subfields) {
            std::string& value = values[count++];
            if (s.format && s.format->isBinary()) {
              const auto number = s.real();
              value = number ? std::to_string(*number) : std::string();
            } else {
              value.assign(s.text());
            }
          }
        }
        for (std::size_t i = count; i < values.size(); ++i) values[i].clear();
        attributes.add(rcid, values);
      }
      transfer.attributeModules.insert_or_assign(entry.module, std::move(attributes));
    }
  }
  if (!anyLines) files.fail("the catalogue lists no line module");
  if (!anyPolygons) files.fail("the catalogue lists no polygon module");
  if (!anyNeatline) files.fail("the catalogue lists no neatline (NP) module");
  return transfer;
}

}  // namespace dlg
