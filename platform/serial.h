#pragma once
// The serial port: a named port mapped to a device, raw 8N1 at a speed, reads with a time-out.
// A port may also be a gpsd daemon on the network, which relays its receiver's NMEA text.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Where a gpsd port connects: "gpsd", "gpsd:HOST" or "gpsd:HOST:PORT" (any case; an IPv6 host in
// brackets, "gpsd:[::1]:2947"); a missing host is "localhost", a missing port "2947".
struct GpsdAddress {
  std::string host;
  std::string service;
};
inline constexpr const char* GPSD_DEFAULT_HOST = "localhost";
inline constexpr const char* GPSD_DEFAULT_PORT = "2947";
// Asks gpsd for the receiver's own sentences and nothing else.
inline constexpr std::string_view GPSD_WATCH_COMMAND = "?WATCH={\"enable\":true,\"nmea\":true}\n";
// What a gpsd port keeps of the daemon's text, read in pieces of any length: the receiver's NMEA
// lines; the daemon's own lines, which begin with "{", are left out.
struct GpsdLineFilter {
  bool atLineStart = true;
  bool inDaemonLine = false;
  // Drops the daemon's lines from the n bytes just read at text, keeping the rest in order at its
  // front; the count kept.
  std::size_t keepNmeaText(char* text, std::size_t n);
};

// Empty host when name is not a gpsd name.
GpsdAddress gpsdAddress(std::string_view name);
bool isGpsdName(std::string_view name);

// The device of a port name: QUENDREL_PORTS ("COM3=/dev/pts/4;COM1=/dev/ttyUSB0"), else the
// profile's "Ports" section, else COM1..COM4 are /dev/ttyS0../dev/ttyS3; a name beginning with
// "/" is a device path; a gpsd name ("gpsd:HOST:PORT") is returned as it is, and may also be
// what a port maps to ("COM3=gpsd:localhost:2947"). Each name is looked up in that order on its own, so the variable may
// name one port and leave the others to the profile and the defaults. Names match in any case.
// Empty when the name maps to nothing.
std::string serialDevicePath(std::string_view portName);

// One open port. Reads and writes come from one thread at a time; close (or destroy) the port
// only after the thread that reads it has been stopped and joined.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // False when the name maps to no device or the device cannot be opened for reading and writing.
  // A gpsd port connects (waiting at most a few seconds, or until the calling worker is asked to
  // stop) and sends the watch command; false when the daemon cannot be reached.
  bool open(std::string_view portName);
  // Raw mode, the speed, 8 data bits, no parity, one stop bit, modem lines ignored; time-outs
  // in hundredths of a second (0 counts as 1). Speeds: 1200 to 115200 in the usual steps; any
  // other is refused (false) and the line keeps its speed, while the rest still applies. False
  // also when the device takes no line settings (no terminal). A gpsd port takes the time-outs
  // and has no line to set.
  bool configure(unsigned baudRate, int readTimeoutHundredths, int writeTimeoutHundredths);
  // A gpsd port whose connection was lost stays open: its next read connects again. So does a
  // device that went away: its next read opens it again by its name, with the same settings.
  bool isOpen() const { return fd_ >= 0 || gpsd_ || !device_.empty(); }
  void close();

  // Returns when n bytes have come, or no byte has come for the read time-out (counted afresh
  // after every byte, the driver's normal read time-out), or the calling worker is asked to stop
  // (within 100 ms): the count read. -1 when the port is not open or the device is closed or
  // gone (hung up, removed); the device is then closed, and every later read first opens it
  // again by its name, giving -1 at once while it cannot be opened, so a caller that retries
  // must pause itself. Bytes this read got before the failure are returned first.
  // From gpsd only the NMEA text arrives: its own answers (lines that begin with "{") are left
  // out. A lost connection is a failed read; the next read connects again and gives -1 at once
  // while the daemon cannot be reached.
  long read(char* buffer, std::size_t n);
  // Writes n bytes, waiting at most the write time-out while the line is full; the count
  // written, or -1 when nothing could be written because the device failed.
  long write(const char* buffer, std::size_t n);

 private:
  bool connectGpsd();
  bool openDevice(const std::string& device);
  bool reopenDevice();
  // Raw 8N1 at the speed; false when the speed is refused or the device is no serial line.
  bool setLine(unsigned baudRate);

  bool gpsd_ = false;
  GpsdAddress gpsdAddress_;
  GpsdLineFilter gpsdFilter_;
  int fd_ = -1;
  std::string device_;     // the device path of an open device port, to open it again by
  unsigned baudRate_ = 0;  // as configured; 0 before configure
  int readTimeoutMs_ = 10000;
  int writeTimeoutMs_ = 10000;
};

}  // namespace platform
