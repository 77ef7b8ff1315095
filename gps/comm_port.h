#pragma once
// Opening the GPS receiver's serial port at GPS start, and what the user is told when the port
// cannot be opened or read.
#include <string>

#include "gps/gps_link.h"

namespace platform {
class GpsSource;
}

namespace gps {

// Read and write time-outs of the port, in hundredths of a second (about ten seconds).
inline constexpr int COMM_TIMEOUT_HUNDREDTHS = 1000;

inline constexpr const char* PORT_OPEN_FAILED_TEXT = "Can't open communications port.";
inline constexpr const char* PORT_OPEN_FAILED_TITLE = "DosOpen";

enum class PortFailure {
  None,
  NoDevice,         // the port name maps to no device
  NotOpened,        // no such device, no rights to it, no daemon answering, no such file
  SettingsRefused,  // opened, but it refused the speed or the line settings (no serial line)
};

// How the port's opening went: the port as named in the settings and the device it maps to.
struct PortOpening {
  std::string portName;
  std::string device;  // empty when the name maps to nothing
  PortFailure failure = PortFailure::None;
  explicit operator bool() const { return failure == PortFailure::None; }
};

// Opens the port named by the link's `commPortName` and sets its `baudRate`, 8 data bits, no parity, one stop
// bit and the time-outs. The open port goes to `commPort` (replacing one left open); on failure
// (it cannot be opened or refuses those settings, a speed it has not, a device that is no serial
// line) `commPort` is empty.
PortOpening openCommPort(GpsLink& link);

// "Can't open communications port." as the first line, for those who know it; then the device
// that was tried and what went wrong, and where the port is chosen.
std::string portOpenFailedText(const PortOpening& opening, unsigned baudRate);
// "Can't read communications port." (the reader's READ_FAILED_TEXT) as the first line; then the
// device that failed and what to do.
std::string portReadFailedText(const platform::GpsSource& source);

}  // namespace gps
