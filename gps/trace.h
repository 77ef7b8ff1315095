#pragma once
// The trace file and the simulation file: one 38-byte text record per position cycle, holding
// latitude, longitude, speed and time, each in 9 characters, then carriage return and line feed.
#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace platform {
class File;
}

namespace gps {

inline constexpr std::size_t TRACE_RECORD_SIZE = 38;
inline constexpr std::size_t TRACE_FIELD_WIDTH = 9;
inline constexpr int TRACE_DECIMALS = 5;

// Told once when records stop reaching the trace file (a full or failing drive), and again only
// after a record was written since.
inline constexpr const char* TRACE_NOT_WRITTEN_TITLE = "Trace";
inline constexpr const char* TRACE_NOT_WRITTEN_TEXT =
    "The trace file could not be written: the drive may be full or read-only. The positions from "
    "now on are not recorded until it can be written again.";

using TraceRecord = std::array<char, TRACE_RECORD_SIZE>;

// Each value right-aligned in 9 characters with 5 decimals ("%9.5lf"). A value that would not
// fit keeps as many decimals as fit, down to none, then takes exponent form, so every record
// stays 38 bytes. A value that begins with a digit keeps one leading blank, else it would run
// into the field before it when the record is scanned: values of 100 or more (eastern
// longitudes of 100 degrees and more, speeds of 100 knots and more) are written with 4
// decimals, as are western longitudes of 100 degrees and more. Independent of the C locale.
TraceRecord formatTraceRecord(double fixLatitude, double fixLongitude, double fixSpeed,
                              double fixTime);

// How far apart the trace is flushed to the disk: a power cut loses at most the records of the
// last few seconds, and the drive is not made to write every second.
inline constexpr std::chrono::seconds TRACE_SYNC_INTERVAL{3};

// Appends one record at the end of the open trace file. A failed write is cut off again, so the
// file never holds part of a record; should cutting it off fail as well, the piece is cut off
// before the next record is written. The file is flushed to the disk with the record when it has
// not been for syncInterval (with the first record written to it, too). Returns false on a
// failure, a failed flush included (the record stays and the flush is tried again with the next
// one); what the file held before is kept.
bool writeTraceRecord(platform::File& traceFile, double fixLatitude, double fixLongitude,
                      double fixSpeed, double fixTime,
                      std::chrono::steady_clock::duration syncInterval = TRACE_SYNC_INTERVAL);

// Reads three numbers separated by blanks ("%lf%lf%lf"); false when fewer than three are found,
// or when they cannot be a position (not finite, latitude beyond 90 or longitude beyond 180
// degrees). The time value, if any, is not read.
bool scanSimulationRecord(std::string_view record, double& latitude, double& longitude,
                          double& speed);

enum class SimulationResult {
  RecordTaken,       // the fix is replaced by the values in SimulationPlayback
  RecordUnreadable,  // the cycle ends at once, without its pause
  SimulationEnded,   // the file is closed; the fix from the receiver stays
};

// What playback keeps between cycles: the last record taken. Reset it when a simulation file is
// opened.
struct SimulationPlayback {
  bool haveRecord = false;
  double fixLatitude = 0.0;
  double fixLongitude = 0.0;
  double fixSpeed = 0.0;
};

// Takes the next record of the open simulation file. Records are read one line at a time (up to
// and including its line feed), so a line of another length costs that one cycle only instead of
// shifting every record after it. At the end of the file the last record stays in effect; a
// file that ends before any record was taken, or a read error, ends the simulation and closes
// the file.
SimulationResult takeSimulationRecord(platform::File& simulationFile,
                                      SimulationPlayback& playback);

}  // namespace gps
