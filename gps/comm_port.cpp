#include "gps/comm_port.h"

#include <memory>

#include "platform/gps_source.h"

namespace gps {

bool openCommPort(ProgramState& state) {
  state.commPort.reset();
  auto port = platform::openGpsSource(state.commPortName);
  if (!port) return false;
  // A line that refuses its settings would be read at a speed nobody chose.
  if (!port->configure(state.baudRate, COMM_TIMEOUT_HUNDREDTHS, COMM_TIMEOUT_HUNDREDTHS)) return false;
  state.commPort = std::move(port);
  return true;
}

}  // namespace gps
