#include "gps/nmea_sentences.h"

namespace gps {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The body of the sentence starting at the "$" at start, when it is whole: a sentence that
// another "$" or the end of the text cuts short is not, nor one whose checksum does not match,
// nor one holding a byte that is no printable character (a binary packet cut into it; a zero
// would not even change the checksum).
bool readWhole(std::string_view text, std::size_t start, std::string_view& body) {
  // One pass to the line end: the first "*" and the exclusive or of the characters before it.
  std::size_t star = std::string_view::npos;
  unsigned sum = 0;
  std::size_t end = start + 1;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '\r' || c == '\n' || c == '$') break;
    if (c < ' ' || c > '~') return false;
    if (c == '*' && star == std::string_view::npos) star = end - start - 1;
    if (star == std::string_view::npos) sum ^= static_cast<unsigned char>(c);
  }
  if (end == text.size() || text[end] == '$') return false;
  body = text.substr(start + 1, end - start - 1);
  if (star != std::string_view::npos) {
    if (body.size() != star + 3) return false;
    const int high = hexValue(body[star + 1]);
    const int low = hexValue(body[star + 2]);
    if (high < 0 || low < 0) return false;
    if (sum != static_cast<unsigned>(high * 16 + low)) return false;
    body = body.substr(0, star);
  }
  return true;
}

}  // namespace

Sentence sentenceAt(const NmeaFormat& format, std::string_view text, std::size_t start) {
  Sentence sentence;
  sentence.type = format.typeAt(text, start);
  if (sentence.type == SentenceType::Other) return sentence;
  // Most of a block is satellites: the type is looked at before the line end or checksum.
  sentence.usable = !format.byCommas || readWhole(text, start, sentence.body);
  return sentence;
}

}  // namespace gps
