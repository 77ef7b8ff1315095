#pragma once
// A gpsd daemon on the network as the receiver: it relays its receiver's NMEA text, which is read
// as a serial line's would be.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/gps_source.h"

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

class GpsdSource : public GpsSource {
 public:
  GpsdSource() = default;
  ~GpsdSource() override;
  GpsdSource(const GpsdSource&) = delete;
  GpsdSource& operator=(const GpsdSource&) = delete;

  // Connects (waiting at most a few seconds, or until the calling worker is asked to stop) to the
  // daemon the port name maps to and sends the watch command; false when the name is no gpsd name
  // or the daemon cannot be reached.
  bool open(std::string_view portName);
  // Takes the time-outs; a daemon has no line to set.
  bool configure(unsigned baudRate, int readTimeoutHundredths, int writeTimeoutHundredths) override;
  // A source whose connection was lost stays open: its next read connects again.
  bool isOpen() const { return open_; }
  void close();
  // Only the NMEA text arrives: the daemon's own answers are left out. A lost connection is a
  // failed read; the next read connects again and gives -1 at once while the daemon cannot be
  // reached.
  long read(char* buffer, std::size_t n) override;
  long write(const char* buffer, std::size_t n) override;

 private:
  bool connect();

  bool open_ = false;
  GpsdAddress address_;
  GpsdLineFilter filter_;
  int fd_ = -1;
  int readTimeoutMs_ = 10000;
  int writeTimeoutMs_ = 10000;
};

}  // namespace platform
