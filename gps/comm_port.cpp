#include "gps/comm_port.h"

#include <memory>

#include "gps/serial_reader.h"
#include "platform/gps_source.h"

namespace gps {

namespace {

// Where the port is chosen and mapped to its device; the read failure comes while the GPS mode
// runs, when Setup / Comm is refused until Reset.
constexpr const char* CHOOSE_PORT = "The port is chosen in Setup / Comm (the profile's COMM_PORT). ";
constexpr const char* CHOOSE_PORT_WHILE_RUNNING =
    "Another port is chosen in Setup / Comm after Mode / Reset (the profile's COMM_PORT). ";
constexpr const char* MAP_PORT =
    "A port name is mapped to its device by QUENDREL_PORTS or the profile's [Ports] section (README, \"Ports\").";

// "Port COM3 (the device /dev/ttyS2)", or "The device /dev/ttyUSB0" for a port named by its
// device; gpsd and replay names are no devices of the system and are given as they are.
std::string portAndDevice(const std::string& portName, const std::string& device) {
  const bool path = device.starts_with('/');
  if (portName.empty() || portName == device) return (path ? "The device " : "The port ") + device;
  return "Port " + portName + " (" + (path ? "the device " : "") + device + ")";
}

}  // namespace

PortOpening openCommPort(GpsLink& link) {
  link.commPort.reset();
  PortOpening opening;
  opening.portName = link.commPortName;
  opening.device = platform::serialDevicePath(opening.portName);
  if (opening.device.empty()) {
    opening.failure = PortFailure::NoDevice;
    return opening;
  }
  auto port = platform::openGpsSource(opening.portName);
  if (!port) {
    opening.failure = PortFailure::NotOpened;
    return opening;
  }
  // A line that refuses its settings would be read at a speed nobody chose.
  if (!port->configure(link.baudRate, COMM_TIMEOUT_HUNDREDTHS, COMM_TIMEOUT_HUNDREDTHS)) {
    opening.failure = PortFailure::SettingsRefused;
    return opening;
  }
  link.commPort = std::move(port);
  return opening;
}

std::string portOpenFailedText(const PortOpening& opening, unsigned baudRate) {
  std::string text = PORT_OPEN_FAILED_TEXT;
  text += '\n';
  switch (opening.failure) {
    case PortFailure::NoDevice:
      text += "Port " + opening.portName + " is mapped to no device.";
      break;
    case PortFailure::SettingsRefused:
      text += portAndDevice(opening.portName, opening.device) + " refused " + std::to_string(baudRate) +
              " bit/s with 8 data bits, no parity and 1 stop bit: is it a serial line?";
      break;
    case PortFailure::NotOpened:
    case PortFailure::None:
      text += portAndDevice(opening.portName, opening.device) + " cannot be opened: is it there, and may you read it?";
      break;
  }
  return text + '\n' + CHOOSE_PORT + MAP_PORT;
}

std::string portReadFailedText(const platform::GpsSource& source) {
  std::string text = READ_FAILED_TEXT;
  text += '\n';
  if (source.device().empty()) text += "The receiver";
  else text += portAndDevice(source.portName(), source.device());
  text += " stopped answering (pulled out, switched off, its daemon or writer gone); it is read again as soon "
          "as it is back.\n";
  return text + CHOOSE_PORT_WHILE_RUNNING + MAP_PORT;
}

}  // namespace gps
