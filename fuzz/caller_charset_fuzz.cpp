// The caller's character set: what a UTF-8 terminal sends, cut into reads at random places,
// becomes CP437 keys, and the door's CP437 goes out as UTF-8. The first byte chooses a cut
// size and whether the stream also speaks telnet. The keys must be exactly what a plain model
// of the decoding makes of the whole input (ASCII as it is; a well-formed sequence whose
// character has a CP437 form of 128-255 as that byte; overlongs, surrogates, code points past
// U+10FFFF, stray continuation bytes, cut sequences and characters without a CP437 form
// dropped), never more keys than bytes; and the door's output read back by the decoder must
// give back every byte that is not a control code's picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/cp437.h"
#include "platform/line/caller_charset.h"
#include "platform/line/caller_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// How many bytes a sequence with this first byte has; 0: none starts so.
int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::string ModelKeys(std::string_view bytes) {
  static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::string keys;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[at]);
    const int length = SequenceLength(lead);
    if (length == 0) {
      ++at;
      continue;
    }
    if (length == 1) {
      keys += bytes[at++];
      continue;
    }
    char32_t code = lead & (0xFF >> (length + 1));
    size_t next = at + 1;
    while (next < bytes.size() && next < at + static_cast<size_t>(length) &&
           (static_cast<uint8_t>(bytes[next]) & 0xC0) == 0x80) {
      code = (code << 6) | (static_cast<uint8_t>(bytes[next]) & 0x3F);
      ++next;
    }
    if (next < at + static_cast<size_t>(length)) {
      at = next;  // cut short (or the input ends inside it): dropped
      continue;
    }
    at = next;
    if (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) continue;
    std::optional<uint8_t> cp437 = platform::UnicodeToCp437(code);
    if (cp437 && *cp437 >= 0x80) keys += static_cast<char>(*cp437);
  }
  return keys;
}

// The door's text without the control codes that go out as pictures (the decoder takes
// pictures of codes below 128 for strangers, as it must).
std::string WithoutControlPictures(std::string_view text) {
  std::string kept;
  for (char byte : text) {
    const auto code = static_cast<uint8_t>(byte);
    if (code >= 0x80 || !platform::SentAsPicture(code)) kept += byte;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = 1 + data[0] % 7;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  platform::Utf8InputDecoder decoder;
  std::string keys;
  for (size_t at = 0; at < input.size(); at += cut) decoder.Decode(input.substr(at, cut), keys);
  Check(keys.size() <= input.size());
  // A sequence the input ends inside is still pending: the model drops it, as the next byte
  // will.
  Check(keys == ModelKeys(input));

  const std::string wire = platform::Cp437ToCallerUtf8(input);
  platform::Utf8InputDecoder back;
  std::string returned;
  back.Decode(wire, returned);
  Check(returned == WithoutControlPictures(input));

  // The whole stream as the line has it: UTF-8 behind telnet when the first byte says so.
  platform::CallerStream stream;
  stream.Configure((data[0] & 0x80) != 0, platform::CallerCharset::Utf8);
  std::string streamKeys;
  for (size_t at = 0; at < input.size(); at += cut)
    stream.Incoming(input.substr(at, cut), streamKeys);
  Check(streamKeys.size() <= input.size());
  if ((data[0] & 0x80) == 0) Check(streamKeys == keys);
  return 0;
}
