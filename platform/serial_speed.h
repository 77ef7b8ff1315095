#pragma once
// The termios constant of a line speed, for the serial port and the tools that set up a terminal
// line themselves.
#include <termios.h>

namespace platform {

// 1200 to 115200 in the usual steps; B0 for any other speed.
speed_t termiosSpeed(unsigned baudRate);

}  // namespace platform
