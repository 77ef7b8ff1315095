#include "tools/dlg2dex/dlg2dex.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tools/dexgen/dex_writer.h"
#include "tools/dlg2dex/dlg_convert.h"
#include "tools/dlg2dex/drive_update.h"
#include "tools/dlg2dex/iso8211.h"
#include "tools/dlg2dex/places.h"
#include "tools/dlg2dex/sdts_transfer.h"
#include "tools/tool_usage.h"

namespace dlg {
namespace {

constexpr std::string_view PROGRAM = "dlg2dex: ";
constexpr tools::Usage USAGE{"dlg2dex", USAGE_TEXT};

// A failure of the whole run, worded for the user; like the errors of the reader, converter
// and drive, it ends the run with status 1 before anything on the drive has changed.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  bool help = false;
  std::filesystem::path drive;
  std::optional<std::filesystem::path> places;
  std::vector<std::filesystem::path> transfers;
};

Options parseArguments(std::span<const std::string> arguments) {
  Options options;
  bool haveDrive = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (tools::isHelpOption(argument)) {
      options.help = true;
      return options;
    }
    if (argument == "--drive" || argument == "--places") {
      if (i + 1 >= arguments.size()) throw tools::CommandLineFault(tools::missingValue(argument));
      if (argument == "--drive") {
        options.drive = arguments[++i];
        haveDrive = true;
      } else {
        options.places = arguments[++i];
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw tools::CommandLineFault(tools::unknownOption(argument));
    } else {
      options.transfers.emplace_back(argument);
    }
  }
  if (!haveDrive) throw tools::CommandLineFault("no --drive given");
  if (options.transfers.empty()) throw tools::CommandLineFault("no transfer given");
  std::error_code error;
  if (!std::filesystem::is_directory(options.drive, error)) throw RunError("--drive " + options.drive.string() + ": no such folder");
  return options;
}

std::string_view themeName(std::string_view theme) {
  if (theme == "BD") return "boundaries";
  if (theme == "HP") return "contours";
  return "features";
}

// The transfers of one quadrangle share its neatline, give or take the digitizing of each theme
// (a few centimetres): corners within about a metre are the same sheet.
bool sameFrame(const SheetFrame& a, const SheetFrame& b) {
  if (a.zone != b.zone) return false;
  for (std::size_t i = 0; i < a.geographic.size(); ++i)
    if (std::fabs(a.geographic[i].latitude - b.geographic[i].latitude) > 1e-5 ||
        std::fabs(a.geographic[i].longitude - b.geographic[i].longitude) > 1e-5)
      return false;
  return true;
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
  std::vector<PlaceEntry> places;
  if (options.places) places = readPlaces(*options.places);

  struct Done {
    std::string file;
    ConvertedTransfer converted;
  };
  std::vector<Done> converted;
  for (const auto& path : options.transfers) {
    const std::string file = messageName(path);
    const std::string theme = transferTheme(path);
    if (isSkippedTheme(theme)) {
      out << file << ": " << themeName(theme) << " (" << theme << ") are not drawn on 100K maps; skipped\n";
      continue;
    }
    if (!isConvertedTheme(theme))
      throw RunError(file + ": the theme '" + theme + "' is none of HY, RD, RR and MT (BD and HP are skipped)");
    auto result = convertTransfer(readTransfer(path));
    for (const auto& done : converted) {
      if (!sameFrame(done.converted.sheet, result.sheet))
        throw RunError(file + ": it covers another quadrangle than " + done.file);
      if (done.converted.theme == result.theme) throw RunError(file + ": a second " + theme + " transfer of the sheet");
    }
    for (const auto& note : result.notes) out << file << ": " << note << "\n";
    converted.push_back(Done{file, std::move(result)});
  }
  if (converted.empty()) {
    if (options.places) out << "no transfer was converted, so the places were not written\n";
    return 0;
  }

  // The sheet as its first transfer gives it; the others agree with it.
  const SheetFrame& sheet = converted.front().converted.sheet;
  // Taken before the catalogue is read: it puts back what a stopped run left half replaced.
  dexgen::DriveCommit drive(options.drive, PROGRAM, err);
  DriveCatalogue catalogue = readDriveCatalogue(options.drive);
  const SheetNames names = chooseSheetNames(catalogue, sheet);

  std::vector<PendingFile> files;
  std::vector<std::string> summary;
  bool roads = false;
  for (const auto& done : converted) {
    const ConvertedTransfer& c = done.converted;
    for (const auto& layer : c.layers) {
      const std::string path = names.relativePath(layer.layer, MAP_SUFFIX);
      files.push_back(PendingFile{path, lineFileBytes(layer.records)});
      summary.push_back(done.file + ": " + std::to_string(layer.records.size()) + " " + layer.layer + " records -> " + path);
    }
    if (c.theme == "RD") {
      roads = true;
      const std::string path = names.relativePath("RD", ROUTE_SUFFIX);
      files.push_back(PendingFile{path, routeFileBytes(c.routes)});
      summary.push_back(done.file + ": " + std::to_string(c.routes.size()) + " route names -> " + path);
    }
    putSheetRecord(catalogue, c.theme, sheet, names);
  }

  // The place-name file goes with the road map. Without --places an existing one is kept, so
  // that converting the roads again does not lose names given before.
  const std::string placePath = names.relativePath(PLACE_LAYER, PLACE_SUFFIX);
  if (options.places) {
    const auto onSheet = placesOnSheet(places, sheet);
    files.push_back(PendingFile{placePath, placeFileBytes(onSheet)});
    summary.push_back(std::to_string(onSheet.size()) + " of " + std::to_string(places.size()) + " places lie on the sheet -> " +
                      placePath);
  } else if (roads) {
    std::error_code error;
    if (!std::filesystem::exists(resolveOnDrive(options.drive, placePath), error)) files.push_back(PendingFile{placePath, {}});
  }

  // The catalogues last, so that they never name a file that is not there yet. All four, empty
  // where the drive has no map of a layer: the program refuses a drive that lacks one.
  for (std::string_view layer : {"HY", "MT", "RD", "RR"})
    files.push_back(PendingFile{catalogueRelativePath(layer), catalogueBytes(catalogue, layer)});
  commitFiles(drive, options.drive, files);
  for (const auto& line : summary) out << line << "\n";
  return 0;
}

}  // namespace

int runDlg2dex(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  try {
    const Options options = parseArguments(arguments);
    if (options.help) return USAGE.help(out);
    return run(options, out, err);
  } catch (const tools::CommandLineFault& fault) {
    return USAGE.fault(fault.what(), err);
  } catch (const std::bad_alloc&) {
    err << PROGRAM << "out of memory\n";
  } catch (const std::exception& error) {
    err << PROGRAM << error.what() << "\n";
  }
  return 1;
}

}  // namespace dlg
