// Any bytes as the file name and alias of a sound: the command built from them is refused, or
// reads back, word by word, as exactly the command that was meant; a name can never add words.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/mci.h"
#include "platform/media.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The words expected after the keyword: the fill-ins as given (a left-out one is no word).
void checkWords(const media::MciCommand& command, const std::vector<std::string>& expected) {
  if (command.error != 0) return;
  std::vector<platform::MciWord> words;
  check(platform::mciSplitWords(command.text, words) == 0);
  check(words.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) check(words[i].text == expected[i]);
}

bool blankOnly(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\x01');
  const std::string_view element = input.substr(0, cut);
  const std::string_view alias = cut == std::string_view::npos ? "sound" : input.substr(cut + 1);
  if (element.empty() || alias.empty()) return 0;
  // A quoted fill-in keeps its blanks; one that is nothing but blanks reads as no word.
  if (blankOnly(alias)) return 0;

  const std::string e(element), a(alias);
  checkWords(media::mciOpenCommand(element, alias, "shareable", true), {"open", e, "alias", a, "shareable", "notify"});
  checkWords(media::mciLoadCommand(element, alias, false), {"load", a, e, "wait"});
  checkWords(media::mciPlayCommand(alias, "", "", false), {"play", a, "wait"});
  checkWords(media::mciCloseCommand(alias, true), {"close", a, "notify"});
  return 0;
}
