#pragma once
// Opening the GPS receiver's serial port at GPS start.
#include "shell/program_state.h"

namespace gps {

// Read and write time-outs of the port, in hundredths of a second (about ten seconds).
inline constexpr int COMM_TIMEOUT_HUNDREDTHS = 1000;

// Opens the port named by `commPortName` and sets `baudRate`, 8 data bits, no parity, one stop
// bit and the time-outs. The open port goes to `commPort` (replacing one left open); false when
// it cannot be opened or refuses those settings (a speed it has not, a device that is no serial
// line), and `commPort` is then empty.
bool openCommPort(ProgramState& state);

}  // namespace gps
