#pragma once
// The link to the receiver: the port's settings, the open source, the serial reader thread and
// the hand-over buffer it fills for the position thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gps_source.h"
#include "platform/threads.h"

namespace gps {

inline constexpr int SENTENCE_BUFFER_SIZE = 352;

struct GpsLink {
  // Serial port; the settings are written only by the window thread.
  std::string commPortName = "COM3";
  std::atomic<unsigned> baudRate{9600};
  std::atomic<int> nmeaVersion{2};
  // The open port while the GPS mode runs, opened and closed by the window thread; the serial
  // reader thread reads from it, so it is closed only after that thread has been joined.
  std::unique_ptr<platform::GpsSource> commPort;
  platform::Worker serialThread;

  // The hand-over, guarded by gpsEventSem.
  platform::EventSemaphore gpsEventSem;
  std::atomic<bool> gpsEventSemOpen{false};
  std::array<char, SENTENCE_BUFFER_SIZE + 1> sentenceBuffer{};
  std::array<std::uint8_t, 4> handoffTime{};  // minutes, hours, hundredths, seconds
  bool sentenceNew = false;                     // a block handed over and not yet taken
};

}  // namespace gps
