#include "gps/comm_port.h"

#include <memory>

#include "platform/serial.h"

namespace gps {

bool openCommPort(ProgramState& state) {
  state.commPort.reset();
  auto port = std::make_unique<platform::SerialPort>();
  if (!port->open(state.commPortName)) return false;
  // A line that refuses its settings would be read at a speed nobody chose.
  if (!port->configure(state.baudRate, COMM_TIMEOUT_HUNDREDTHS, COMM_TIMEOUT_HUNDREDTHS)) return false;
  state.commPort = std::move(port);
  return true;
}

}  // namespace gps
