#pragma once
// Where the receiver's bytes come from. A port name chooses the source: a serial device (the
// usual receiver on a COM port or a USB adapter), a gpsd daemon that relays its receiver's NMEA
// text ("gpsd:HOST:PORT"), or a recorded log or a pipe played back ("file:PATH"). The serial reader
// only reads blocks from a source, whichever it is; a new kind of source is a new class here and a
// line in openGpsSource.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// One open source. Reads and writes come from one thread at a time; destroy the source only after
// the thread that reads it has been stopped and joined.
class GpsSource {
 public:
  virtual ~GpsSource() = default;
  // The line speed, 8 data bits, no parity, one stop bit, and the time-outs in hundredths of a
  // second (0 counts as 1). False when the source refuses the settings (a speed a serial line has
  // not, a device that is no serial line). Sources without a line take the time-outs only.
  virtual bool configure(unsigned baudRate, int readTimeoutHundredths, int writeTimeoutHundredths) = 0;
  // Returns when n bytes have come, or no byte has come for the read time-out (counted afresh after
  // every byte), or the calling worker is asked to stop (within 100 ms): the count read. -1 when
  // the source failed (a device gone, a daemon lost); bytes this read got before the failure are
  // returned first. A failed source stays open: its next read opens or connects it again, giving
  // -1 at once while it cannot, so a caller that retries must pause itself.
  virtual long read(char* buffer, std::size_t n) = 0;
  // Writes n bytes, waiting at most the write time-out: the count written, or -1 when nothing
  // could be written because the source failed.
  virtual long write(const char* buffer, std::size_t n) = 0;

  // The port name the source was opened by and the device that name maps to (a device path, a
  // gpsd or a replay name), so that a failure can tell the user which receiver it was; empty for a
  // source not made by openGpsSource.
  const std::string& portName() const { return portName_; }
  const std::string& device() const { return device_; }

 private:
  friend std::unique_ptr<GpsSource> openGpsSource(std::string_view portName);
  std::string portName_;
  std::string device_;
};

// Opens the source a port name maps to (serialDevicePath): null when the name maps to nothing or
// the source cannot be opened (no such device, no daemon answering, no such file).
std::unique_ptr<GpsSource> openGpsSource(std::string_view portName);

// The source of a port name: QUENDREL_PORTS ("COM3=/dev/pts/4;COM1=/dev/ttyUSB0"), else the
// profile's "Ports" section, else COM1..COM4 are /dev/ttyS0../dev/ttyS3; a name beginning with "/"
// is a device path; a gpsd name ("gpsd:HOST:PORT") and a replay name ("file:PATH") are returned as
// they are, and may also be what a port maps to ("COM3=gpsd:localhost:2947"). Each name is looked
// up in that order on its own, so the variable may name one port and leave the others to the
// profile and the defaults. Names match in any case. Empty when the name maps to nothing.
std::string serialDevicePath(std::string_view portName);

}  // namespace platform
