#pragma once
// The dlg2dex program as a routine: converts the SDTS DLG-3 transfers of one quadrangle into the
// 100K map files of a drive folder and adds or replaces the sheet's catalogue records.
//   dlg2dex --drive DIR [--places FILE] TRANSFER_CATD.DDF...
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace dlg {

inline constexpr std::string_view USAGE_TEXT =
    "usage: dlg2dex --drive DIR [--places FILE] TRANSFER_CATD.DDF...\n"
    "  Each transfer is named by its catalogue module; its other modules are found beside it.\n"
    "  --drive DIR     the drive folder the 100K map files and catalogues are written to\n"
    "  --places FILE   place names for the sheet: category, name, latitude, longitude a line\n"
    "  -h, --help      this text\n";

// Runs with the arguments after the program name; notes, the summary and the usage asked for go
// to out, errors to err. Returns the exit status: 0 done (also when every transfer was skipped),
// 1 failed, with the drive's files unchanged, 2 a command line it cannot take.
int runDlg2dex(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace dlg
