/*
 * Maps a port name to a device, gpsd or replay name and opens the matching source.
 * serialDevicePath tries these in turn: a name that already is a source, the QUENDREL_PORTS list,
 * the profile's "Ports" section, and then the COM1..COM4 defaults. openGpsSource picks GpsdSource,
 * ReplaySource or SerialPort by the mapped name. Through its friendship it records both names on
 * the opened source.
 */
#include "platform/gps_source.h"

#include <cstdlib>

#include "platform/gpsd_source.h"
#include "platform/port_names.h"
#include "platform/profile.h"
#include "platform/replay_source.h"
#include "platform/serial.h"

namespace platform {
namespace {

using port_names::equalsIgnoringCase;
using port_names::trim;

// The source for name in a "COM3=/dev/pts/4;COM1=/dev/ttyUSB0" list, or empty.
std::string lookUpPortList(std::string_view list, std::string_view name) {
  // The first entry whose name matches ends the search, even when its value is empty, which the
  // caller takes as no match. Entries without "=" are skipped. With
  // "COM3=/dev/pts/4;COM1=/dev/ttyUSB0", "com1" gives "/dev/ttyUSB0".
  while (!list.empty()) {
    const auto semicolon = list.find(';');
    const std::string_view entry = list.substr(0, semicolon);
    list = semicolon == std::string_view::npos ? std::string_view{} : list.substr(semicolon + 1);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos && equalsIgnoringCase(trim(entry.substr(0, eq)), name)) {
      return std::string(trim(entry.substr(eq + 1)));
    }
  }
  return {};
}

template <typename Source>
std::unique_ptr<GpsSource> opened(std::string_view portName) {
  auto source = std::make_unique<Source>();
  if (!source->open(portName)) return nullptr;
  return source;
}

}  // namespace

std::string serialDevicePath(std::string_view portName) {
  portName = trim(portName);
  if (portName.empty()) return {};
  if (portName.front() == '/' || isGpsdName(portName) || isReplayName(portName)) return std::string(portName);
  if (const char* env = std::getenv("QUENDREL_PORTS"); env && *env) {
    if (std::string device = lookUpPortList(env, portName); !device.empty()) return device;
  }
  if (std::string device = profileQueryString("Ports", portName, ""); !device.empty()) return device;
  if (portName.size() == 4 && equalsIgnoringCase(portName.substr(0, 3), "COM") && portName[3] >= '1' &&
      portName[3] <= '4') {
    // "com3" gives '3' - '1' = 2, so "/dev/ttyS2".
    return "/dev/ttyS" + std::to_string(portName[3] - '1');
  }
  return {};
}

std::unique_ptr<GpsSource> openGpsSource(std::string_view portName) {
  const std::string name = serialDevicePath(portName);
  if (name.empty()) return nullptr;
  std::unique_ptr<GpsSource> source;
  if (isGpsdName(name)) source = opened<GpsdSource>(name);
  else if (isReplayName(name)) source = opened<ReplaySource>(name);
  else source = opened<SerialPort>(name);
  if (source) {
    source->portName_ = std::string(trim(portName));
    source->device_ = name;
  }
  return source;
}

}  // namespace platform
