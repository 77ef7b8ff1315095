#include "platform/media.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/media_qt.h"
#include "platform/threads.h"

namespace platform {

namespace detail {

std::vector<float> convertFrames(const PcmSound& sound, std::int64_t from, std::int64_t to, int sampleRate,
                                 int channels) {
  const std::int64_t total = sound.frames();
  from = std::clamp<std::int64_t>(from, 0, total);
  to = std::clamp<std::int64_t>(to, from, total);
  std::vector<float> out;
  if (to == from || channels <= 0 || sampleRate <= 0 || sound.sampleRate <= 0) return out;
  const int inChannels = sound.channels;
  auto sample = [&](std::int64_t frame, int channel) -> float {
    const float* f = sound.samples.data() + frame * inChannels;
    if (inChannels == channels) return f[channel];
    if (inChannels == 1) return f[0];
    if (channels == 1) {
      float sum = 0.0f;
      for (int c = 0; c < inChannels; ++c) sum += f[c];
      return sum / static_cast<float>(inChannels);
    }
    return f[std::min(channel, inChannels - 1)];
  };
  if (sampleRate == sound.sampleRate) {
    out.reserve(static_cast<std::size_t>((to - from) * channels));
    for (std::int64_t i = from; i < to; ++i)
      for (int c = 0; c < channels; ++c) out.push_back(sample(i, c));
    return out;
  }
  const std::int64_t outFrames = (to - from) * sampleRate / sound.sampleRate;
  out.reserve(static_cast<std::size_t>(outFrames * channels));
  const double step = static_cast<double>(sound.sampleRate) / sampleRate;
  for (std::int64_t i = 0; i < outFrames; ++i) {
    const double at = static_cast<double>(from) + static_cast<double>(i) * step;
    const auto f0 = std::min(static_cast<std::int64_t>(at), to - 1);
    const std::int64_t f1 = std::min(f0 + 1, to - 1);
    const auto part = static_cast<float>(at - static_cast<double>(f0));
    for (int c = 0; c < channels; ++c) out.push_back(sample(f0, c) * (1.0f - part) + sample(f1, c) * part);
  }
  return out;
}

}  // namespace detail

namespace {

using detail::PcmSound;
using Clock = std::chrono::steady_clock;

constexpr const char* AUDIO_ENVIRONMENT = "QUENDREL_AUDIO";
// Sound files larger than this many samples are refused rather than held in memory.
constexpr std::int64_t MAX_SOUND_SAMPLES = std::int64_t{1} << 28;
// How long past its duration a sound on the device may take to be taken before it counts as
// ended anyway.
constexpr auto DEVICE_GRACE = std::chrono::seconds(3);
constexpr auto PLAY_WAIT_POLL = std::chrono::milliseconds(50);

enum class Output { Null, File, Qt };

struct Playback {
  std::uint64_t id = 0;
  std::int64_t from = 0, to = 0;  // frames
  Clock::time_point start;
  Clock::time_point deadline;
  WindowHandle notifyWindow = nullptr;
  bool notify = false;
};

struct Alias {
  std::string name;
  std::shared_ptr<const PcmSound> sound;
  std::int64_t position = 0;  // frames
  Output output = Output::Null;
  std::string filePath;  // Output::File
  std::optional<Playback> playing;
};

using Word = MciWord;

struct Engine {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Alias> aliases;
  std::uint64_t nextId = 1;
  bool stopping = false;
  std::thread timer;
  MediaNotifySink sink;
  MediaCommandTrace trace;
  std::optional<std::string> output;

  ~Engine() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (timer.joinable()) timer.join();
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

unsigned long mciSplitWords(std::string_view command, std::vector<MciWord>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < command.size()) {
    if (isBlank(command[i])) {
      ++i;
      continue;
    }
    Word w;
    if (command[i] == '"') {
      const std::size_t end = command.find('"', i + 1);
      if (end == std::string_view::npos) return MCIERR_MISSING_PARAMETER;
      w.text = std::string(command.substr(i + 1, end - i - 1));
      w.quoted = true;
      i = end + 1;
    } else {
      const std::size_t start = i;
      while (i < command.size() && !isBlank(command[i])) ++i;
      w.text = std::string(command.substr(start, i - start));
    }
    words.push_back(std::move(w));
  }
  return MCIERR_SUCCESS;
}

namespace {

unsigned long splitWords(std::string_view command, std::vector<Word>& words) { return mciSplitWords(command, words); }

bool isKeyword(const Word& w, std::string_view keyword) { return !w.quoted && lower(w.text) == keyword; }

// Milliseconds: decimal digits only.
std::optional<std::int64_t> parseMilliseconds(const Word& w) {
  if (w.text.empty() || w.text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : w.text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The sound, or nothing with the reason in problem (when given).
std::shared_ptr<const PcmSound> decodeSound(std::string_view element, std::string* problem = nullptr) {
  auto fail = [problem](std::string why) {
    if (problem) *problem = std::move(why);
    return nullptr;
  };
  const std::optional<std::filesystem::path> path = resolveDosPath(element);
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) return fail(SOUND_NOT_FOUND_TEXT);
  if (!std::filesystem::is_regular_file(*path, ec)) return fail(SOUND_NOT_A_FILE_TEXT);
  SF_INFO info{};
  SNDFILE* file = sf_open(path->c_str(), SFM_READ, &info);
  if (!file) return fail(sf_strerror(nullptr));
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(file, sf_close);
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 ||
      info.frames > MAX_SOUND_SAMPLES / info.channels)
    return fail(SOUND_TOO_LONG_TEXT);
  try {
    auto sound = std::make_shared<PcmSound>();
    sound->sampleRate = info.samplerate;
    sound->channels = info.channels;
    sound->samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, sound->samples.data(), info.frames);
    sound->samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0) * info.channels));
    return sound;
  } catch (const std::bad_alloc&) {
    return fail(SOUND_TOO_LONG_TEXT);
  }
}

// Appends frames [from, to) of the sound to the WAV file, in the file's own format when it
// already holds sound, else in the sound's.
void appendToWav(const std::string& path, const PcmSound& sound, std::int64_t from, std::int64_t to) {
  if (to <= from || path.empty()) return;
  std::error_code ec;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  if (std::filesystem::file_size(path, ec) > 0 && !ec) {
    file = sf_open(path.c_str(), SFM_RDWR, &info);
    if (file && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) {
      sf_close(file);
      file = nullptr;
    }
    if (file) sf_seek(file, 0, SEEK_END);
  }
  if (!file) {
    info = SF_INFO{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return;
  }
  const std::vector<float> frames = detail::convertFrames(sound, from, to, info.samplerate, info.channels);
  sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(info.channels)));
  sf_close(file);
}

Alias* findAlias(Engine& e, std::string_view name) {
  const std::string key = lower(name);
  for (Alias& a : e.aliases)
    if (lower(a.name) == key) return &a;
  return nullptr;
}

void notify(Engine& e, WindowHandle window, int code) {
  const MParam mp1 = makeParam(code, 0);
  if (e.sink) {
    e.sink(window, MM_MCINOTIFY, mp1, 0);
  } else {
    postMessage(window, MM_MCINOTIFY, mp1, 0);
  }
}

std::int64_t framesOf(const PcmSound& sound, Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count() * sound.sampleRate / 1000000;
}

Clock::duration durationOf(const PcmSound& sound, std::int64_t frames) {
  return std::chrono::microseconds(frames * 1000000 / sound.sampleRate);
}

// Ends the alias's play: it ran to its end (MCI_NOTIFY_SUCCESSFUL) or was cut short.
void endPlayback(Engine& e, Alias& a, int code) {
  if (!a.playing) return;
  const Playback p = *a.playing;
  a.playing.reset();
  const std::int64_t length = p.to - p.from;
  const std::int64_t played =
      code == MCI_NOTIFY_SUCCESSFUL ? length : std::clamp<std::int64_t>(framesOf(*a.sound, Clock::now() - p.start), 0, length);
  a.position = p.from + played;
  if (a.output == Output::File) appendToWav(a.filePath, *a.sound, p.from, p.from + played);
#ifdef QUENDREL_QT_MULTIMEDIA
  if (a.output == Output::Qt) detail::qtAudioStop(p.id);
#endif
  if (p.notify) notify(e, p.notifyWindow, code);
  e.changed.notify_all();
}

void timerLoop(Engine& e) {
  std::unique_lock lock(e.mutex);
  while (!e.stopping) {
    std::optional<Clock::time_point> next;
    for (const Alias& a : e.aliases)
      if (a.playing && (!next || a.playing->deadline < *next)) next = a.playing->deadline;
    if (next) {
      e.changed.wait_until(lock, *next);
    } else {
      e.changed.wait(lock);
    }
    const Clock::time_point now = Clock::now();
    for (Alias& a : e.aliases)
      if (a.playing && a.playing->deadline <= now) endPlayback(e, a, MCI_NOTIFY_SUCCESSFUL);
  }
}

#ifdef QUENDREL_QT_MULTIMEDIA
// The device has taken the sound (or cannot play it): it ends once its real duration has passed,
// so that the sound still in the device's buffer is not cut off.
void deviceEnded(std::uint64_t id) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  for (Alias& a : e.aliases) {
    if (!a.playing || a.playing->id != id) continue;
    a.playing->deadline = a.playing->start + durationOf(*a.sound, a.playing->to - a.playing->from);
    e.changed.notify_all();
  }
}
#endif

// Chosen when an alias is opened, before the engine's lock is taken: asking Qt waits for the
// audio thread, which itself takes that lock when a sound ends.
std::pair<Output, std::string> chooseOutput(const std::optional<std::string>& configured) {
  std::string setting;
  if (configured) {
    setting = *configured;
  } else if (const char* env = std::getenv(AUDIO_ENVIRONMENT)) {
    setting = env;
  }
  if (setting == "null") return {Output::Null, {}};
  if (setting.rfind("file:", 0) == 0) return {Output::File, setting.substr(5)};
#ifdef QUENDREL_QT_MULTIMEDIA
  if (detail::qtAudioAvailable()) return {Output::Qt, {}};
#endif
  return {Output::Null, {}};
}

struct Flags {
  bool wait = false;
  bool notify = false;
  bool take(const Word& w) {
    if (isKeyword(w, "wait")) return wait = true;
    if (isKeyword(w, "notify")) return notify = true;
    return false;
  }
};

void completed(Engine& e, const Flags& flags, WindowHandle window) {
  if (flags.notify) notify(e, window, MCI_NOTIFY_SUCCESSFUL);
}

unsigned long openCommand(const std::vector<Word>& words, WindowHandle window) {
  if (words.size() < 2) return MCIERR_MISSING_PARAMETER;
  const Word& element = words[1];
  std::optional<std::string> alias;
  Flags flags;
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (flags.take(words[i]) || isKeyword(words[i], "shareable")) continue;
    if (isKeyword(words[i], "alias")) {
      if (i + 1 >= words.size()) return MCIERR_MISSING_PARAMETER;
      alias = words[++i].text;
      continue;
    }
    return MCIERR_UNRECOGNIZED_KEYWORD;
  }
  if (!alias || alias->empty()) return MCIERR_MISSING_PARAMETER;
  Engine& e = engine();
  std::optional<std::string> configured;
  {
    std::lock_guard lock(e.mutex);
    if (findAlias(e, *alias)) return MCIERR_DUPLICATE_ALIAS;
    configured = e.output;
  }
  std::shared_ptr<const PcmSound> sound = decodeSound(element.text);
  if (!sound) return MCIERR_FILE_NOT_FOUND;
  auto [output, filePath] = chooseOutput(configured);
  std::lock_guard lock(e.mutex);
  // Another thread may have opened the alias while the file was read.
  if (findAlias(e, *alias)) return MCIERR_DUPLICATE_ALIAS;
  Alias a;
  a.name = *alias;
  a.sound = std::move(sound);
  a.output = output;
  a.filePath = std::move(filePath);
  e.aliases.push_back(std::move(a));
  completed(e, flags, window);
  return MCIERR_SUCCESS;
}

unsigned long setCommand(const std::vector<Word>& words, WindowHandle window) {
  if (words.size() < 2) return MCIERR_MISSING_PARAMETER;
  Flags flags;
  bool timeFormat = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (flags.take(words[i])) continue;
    if (isKeyword(words[i], "time")) {
      if (i + 2 >= words.size()) return MCIERR_MISSING_PARAMETER;
      if (!isKeyword(words[i + 1], "format")) return MCIERR_UNRECOGNIZED_KEYWORD;
      if (!isKeyword(words[i + 2], "milliseconds") && !isKeyword(words[i + 2], "ms")) return MCIERR_UNRECOGNIZED_KEYWORD;
      timeFormat = true;
      i += 2;
      continue;
    }
    return MCIERR_UNRECOGNIZED_KEYWORD;
  }
  if (!timeFormat) return MCIERR_MISSING_PARAMETER;
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  // Milliseconds are the only time format, so there is nothing to change.
  if (!findAlias(e, words[1].text)) return MCIERR_ALIAS_NOT_OPEN;
  completed(e, flags, window);
  return MCIERR_SUCCESS;
}

unsigned long loadCommand(const std::vector<Word>& words, WindowHandle window) {
  if (words.size() < 3) return MCIERR_MISSING_PARAMETER;
  Flags flags;
  for (std::size_t i = 3; i < words.size(); ++i)
    if (!flags.take(words[i])) return MCIERR_UNRECOGNIZED_KEYWORD;
  Engine& e = engine();
  {
    std::lock_guard lock(e.mutex);
    if (!findAlias(e, words[1].text)) return MCIERR_ALIAS_NOT_OPEN;
  }
  std::shared_ptr<const PcmSound> sound;
  if (isKeyword(words[2], "new")) {
    auto empty = std::make_shared<PcmSound>();
    empty->sampleRate = 22050;
    empty->channels = 1;
    sound = std::move(empty);
  } else {
    sound = decodeSound(words[2].text);
    if (!sound) return MCIERR_FILE_NOT_FOUND;
  }
  std::lock_guard lock(e.mutex);
  Alias* a = findAlias(e, words[1].text);
  if (!a) return MCIERR_ALIAS_NOT_OPEN;
  endPlayback(e, *a, MCI_NOTIFY_SUPERSEDED);
  a->sound = std::move(sound);
  a->position = 0;
  completed(e, flags, window);
  return MCIERR_SUCCESS;
}

unsigned long playCommand(const std::vector<Word>& words, WindowHandle window) {
  if (words.size() < 2) return MCIERR_MISSING_PARAMETER;
  Flags flags;
  std::optional<std::int64_t> fromMs, toMs;
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (flags.take(words[i])) continue;
    const bool from = isKeyword(words[i], "from");
    if (from || isKeyword(words[i], "to")) {
      if (i + 1 >= words.size()) return MCIERR_MISSING_PARAMETER;
      const std::optional<std::int64_t> ms = parseMilliseconds(words[++i]);
      if (!ms) return MCIERR_OUTOFRANGE;
      (from ? fromMs : toMs) = ms;
      continue;
    }
    return MCIERR_UNRECOGNIZED_KEYWORD;
  }
  Engine& e = engine();
  std::unique_lock lock(e.mutex);
  Alias* a = findAlias(e, words[1].text);
  if (!a) return MCIERR_ALIAS_NOT_OPEN;
  const PcmSound& sound = *a->sound;
  const std::int64_t total = sound.frames();
  auto toFrames = [&](std::int64_t ms) { return ms * sound.sampleRate / 1000; };
  if ((fromMs && toFrames(*fromMs) > total) || (toMs && toFrames(*toMs) > total)) return MCIERR_OUTOFRANGE;
  // Without a start the play goes on from where the last one stopped; a sound that has played
  // to its end starts again.
  std::int64_t from = a->position >= total ? 0 : a->position;
  if (fromMs) from = toFrames(*fromMs);
  const std::int64_t to = toMs ? toFrames(*toMs) : total;
  if (from > to) return MCIERR_OUTOFRANGE;

  endPlayback(e, *a, MCI_NOTIFY_SUPERSEDED);
  Playback p;
  p.id = e.nextId++;
  p.from = from;
  p.to = to;
  p.start = Clock::now();
  p.deadline = p.start + durationOf(sound, to - from);
  p.notify = flags.notify;
  p.notifyWindow = window;
#ifdef QUENDREL_QT_MULTIMEDIA
  if (a->output == Output::Qt && to > from && detail::qtAudioStart(p.id, a->sound, from, to, deviceEnded))
    p.deadline += DEVICE_GRACE;
#endif
  a->playing = p;
  if (!e.timer.joinable()) e.timer = std::thread([&e] { timerLoop(e); });
  e.changed.notify_all();
  if (!flags.wait) return MCIERR_SUCCESS;

  auto stillPlaying = [&e, id = p.id] {
    return std::any_of(e.aliases.begin(), e.aliases.end(),
                       [id](const Alias& other) { return other.playing && other.playing->id == id; });
  };
  while (stillPlaying() && !stopRequested()) e.changed.wait_for(lock, PLAY_WAIT_POLL);
  return MCIERR_SUCCESS;
}

unsigned long closeCommand(const std::vector<Word>& words, WindowHandle window) {
  if (words.size() < 2) return MCIERR_MISSING_PARAMETER;
  Flags flags;
  for (std::size_t i = 2; i < words.size(); ++i)
    if (!flags.take(words[i])) return MCIERR_UNRECOGNIZED_KEYWORD;
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  Alias* a = findAlias(e, words[1].text);
  if (!a) return MCIERR_ALIAS_NOT_OPEN;
  endPlayback(e, *a, MCI_NOTIFY_SUPERSEDED);
  e.aliases.erase(e.aliases.begin() + (a - e.aliases.data()));
  completed(e, flags, window);
  return MCIERR_SUCCESS;
}

}  // namespace

unsigned long mciSendString(std::string_view command, WindowHandle notifyWindow) {
  Engine& e = engine();
  {
    std::lock_guard lock(e.mutex);
    if (e.trace) e.trace(command);
  }
  std::vector<Word> words;
  if (const unsigned long rc = splitWords(command, words); rc != MCIERR_SUCCESS) return rc;
  if (words.empty() || words[0].quoted) return MCIERR_UNRECOGNIZED_COMMAND;
  const std::string verb = lower(words[0].text);
  if (verb == "open") return openCommand(words, notifyWindow);
  if (verb == "set") return setCommand(words, notifyWindow);
  if (verb == "load") return loadCommand(words, notifyWindow);
  if (verb == "play") return playCommand(words, notifyWindow);
  if (verb == "close") return closeCommand(words, notifyWindow);
  return MCIERR_UNRECOGNIZED_COMMAND;
}

std::string soundFileProblem(std::string_view element) {
  std::string problem;
  decodeSound(element, &problem);
  return problem;
}

std::string mciGetErrorString(unsigned long code) {
  switch (code) {
    case MCIERR_SUCCESS: return "The command completed.";
    case MCIERR_UNRECOGNIZED_COMMAND: return "The command is not recognized.";
    case MCIERR_UNRECOGNIZED_KEYWORD: return "A word of the command is not recognized.";
    case MCIERR_MISSING_PARAMETER: return "A required parameter is missing.";
    case MCIERR_OUTOFRANGE: return "A position is out of range.";
    case MCIERR_FILE_NOT_FOUND: return "The file could not be found or read as a sound.";
    case MCIERR_DUPLICATE_ALIAS: return "The alias is already open.";
    case MCIERR_ALIAS_NOT_OPEN: return "The alias is not open.";
    case MCIERR_PARAM_OVERFLOW: return "The command is too long.";
    case MCIERR_INVALID_ELEMENT: return "A name cannot be written in a command.";
    default: return "Unknown media error.";
  }
}

void setMediaNotifySink(MediaNotifySink sink) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  e.sink = std::move(sink);
}

void setMediaCommandTrace(MediaCommandTrace trace) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  e.trace = std::move(trace);
}

void setAudioOutput(std::optional<std::string> output) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  e.output = std::move(output);
}

}  // namespace platform
