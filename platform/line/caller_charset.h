#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Environment;

// What the caller's terminal speaks: the PC character set, or UTF-8
// (LINTEL_CALLER_CHARSET=utf-8). The kit above the line sees CP437 bytes either way.
enum class CallerCharset { Cp437, Utf8 };

// Whether a setting's value names UTF-8: "utf-8" or "utf8", any case.
bool NamesUtf8(const std::string& value);

// LINTEL_CALLER_CHARSET: "utf-8" (or "utf8", any case) is UTF-8; unset or anything else CP437.
CallerCharset CallerCharsetSetting(const Environment& environment);

// Whether keys 128-254 are characters someone typed: for a UTF-8 caller they are decoded
// characters with a CP437 form; from a CP437 terminal they are taken for line noise.
// LINTEL_INPUT_8BIT=1 or 0 says so either way; unset, the caller's character set decides.
bool EightBitInputSetting(const Environment& environment);

// True for the CP437 codes that go to a UTF-8 caller as their pictures: 128-255, the house
// (127) and the control codes that screens use as glyphs (1-6, 14-25, 28-31). NUL, BEL, BS, HT,
// LF, VT, FF, CR, SUB (the DOS end-of-file mark) and ESC stay controls, and 32-126 are ASCII,
// so escape sequences, line ends and RIP scripts (printable ASCII) pass unchanged.
bool SentAsPicture(uint8_t code);

// The door's CP437 output for a UTF-8 terminal.
std::string Cp437ToCallerUtf8(std::string_view bytes);
// The same, appended to `out`.
void AppendCallerUtf8(std::string& out, std::string_view bytes);

// The caller's UTF-8 input as CP437 bytes, across reads: a sequence split between two reads
// is joined. ASCII passes; a character with a CP437 form in 128-255 becomes that byte; one
// without (or a malformed sequence) is dropped.
class Utf8InputDecoder {
 public:
  Utf8InputDecoder() = default;
  // With a `replacement`, each character without a CP437 form and each malformed piece
  // becomes that byte instead of being dropped.
  explicit Utf8InputDecoder(char replacement) : replacement_(replacement) {}
  void Decode(std::string_view bytes, std::string& out);
  // Ends the text: a sequence still open is cut short.
  void Flush(std::string& out);
  // Whether the last byte left a sequence open.
  bool Pending() const { return needed_ > 0; }

 private:
  void Finish(std::string& out);
  void Reject(std::string& out);

  std::optional<char> replacement_;

  char32_t codePoint_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  int length_ = 0;  // the whole sequence's length
};

}  // namespace platform
