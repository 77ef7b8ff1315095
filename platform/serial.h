#pragma once
// A receiver on a serial line: a device opened raw 8N1 at a speed, read with a time-out.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/gps_source.h"

namespace platform {

class SerialPort : public GpsSource {
 public:
  SerialPort() = default;
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // False when the name maps to no device (serialDevicePath) or the device cannot be opened for
  // reading and writing.
  bool open(std::string_view portName);
  // Raw mode, the speed, 8 data bits, no parity, one stop bit, modem lines ignored; time-outs in
  // hundredths of a second. Speeds: 1200 to 115200 in the usual steps; any other is refused
  // (false) and the line keeps its speed, while the rest still applies. False also when the device
  // takes no line settings (no terminal).
  bool configure(unsigned baudRate, int readTimeoutHundredths, int writeTimeoutHundredths) override;
  // A device that went away stays open: its next read opens it again by its name, with the same
  // settings.
  bool isOpen() const { return fd_ >= 0 || !device_.empty(); }
  void close();

  // As GpsSource::read. A device closed or gone (hung up, removed) is closed, and every later read
  // first opens it again by its name (a receiver plugged in again).
  long read(char* buffer, std::size_t n) override;
  long write(const char* buffer, std::size_t n) override;

 private:
  bool openDevice(const std::string& device);
  bool reopenDevice();
  // Raw 8N1 at the speed; false when the speed is refused or the device is no serial line.
  bool setLine(unsigned baudRate);

  int fd_ = -1;
  std::string device_;     // the device path of an open port, to open it again by
  unsigned baudRate_ = 0;  // as configured; 0 before configure
  int readTimeoutMs_ = 10000;
  int writeTimeoutMs_ = 10000;
};

}  // namespace platform
