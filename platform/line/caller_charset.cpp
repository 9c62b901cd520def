#include "platform/line/caller_charset.h"

#include <strings.h>

#include <algorithm>
#include <array>

#include "platform/console/cp437.h"
#include "platform/environment.h"

namespace platform {

bool NamesUtf8(const std::string& value) {
  return strcasecmp(value.c_str(), "utf-8") == 0 || strcasecmp(value.c_str(), "utf8") == 0;
}

CallerCharset CallerCharsetSetting(const Environment& environment) {
  return NamesUtf8(environment.GetOrEmpty("LINTEL_CALLER_CHARSET")) ? CallerCharset::Utf8
                                                                    : CallerCharset::Cp437;
}

bool EightBitInputSetting(const Environment& environment) {
  const std::string value = environment.GetOrEmpty("LINTEL_INPUT_8BIT");
  if (value == "1") return true;
  if (value == "0") return false;
  return CallerCharsetSetting(environment) == CallerCharset::Utf8;
}

bool SentAsPicture(uint8_t code) {
  if (code >= 0x7F) return true;
  return (code >= 0x01 && code <= 0x06) || (code >= 0x0E && code <= 0x19) ||
         (code >= 0x1C && code <= 0x1F);
}

namespace {

// Each code as a UTF-8 caller receives it: its picture, or the byte itself.
struct CallerForms {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<uint8_t, 256> length{};
};

const CallerForms& CallerFormTable() {
  static const CallerForms table = [] {
    CallerForms forms;
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<uint8_t>(code);
      const char itself = static_cast<char>(c);
      const std::string_view form =
          SentAsPicture(c) ? Cp437GlyphUtf8(c) : std::string_view(&itself, 1);
      std::copy(form.begin(), form.end(), forms.bytes[c].begin());
      forms.length[c] = static_cast<uint8_t>(form.size());
    }
    return forms;
  }();
  return table;
}

}  // namespace

void AppendCallerUtf8(std::string& out, std::string_view bytes) {
  const CallerForms& table = CallerFormTable();
  const size_t start = out.size();
  out.resize(start + bytes.size() * 3);  // no picture is longer than three bytes
  char* at = out.data() + start;
  for (char byte : bytes) {
    const auto code = static_cast<uint8_t>(byte);
    const char* form = table.bytes[code].data();
    at[0] = form[0];
    at[1] = form[1];
    at[2] = form[2];
    at += table.length[code];
  }
  out.resize(static_cast<size_t>(at - out.data()));
}

std::string Cp437ToCallerUtf8(std::string_view bytes) {
  std::string out;
  AppendCallerUtf8(out, bytes);
  return out;
}

void Utf8InputDecoder::Finish(std::string& out) {
  static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool wellFormed = codePoint_ >= kLowest[length_] && codePoint_ <= 0x10FFFF &&
                          !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  if (wellFormed) {
    // Only the upper half: a picture of a control code typed as a character stays text
    // the kit would take as that control, so it is dropped like any other stranger.
    std::optional<uint8_t> code = UnicodeToCp437(codePoint_);
    if (code && *code >= 0x80) {
      out += static_cast<char>(*code);
    } else {
      Reject(out);
    }
  } else {
    Reject(out);
  }
  needed_ = 0;
  length_ = 0;
}

void Utf8InputDecoder::Reject(std::string& out) {
  if (replacement_) out += *replacement_;
}

void Utf8InputDecoder::Flush(std::string& out) {
  if (needed_ > 0) Reject(out);
  needed_ = 0;
  length_ = 0;
}

void Utf8InputDecoder::Decode(std::string_view bytes, std::string& out) {
  for (char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    if (needed_ > 0) {
      if ((b & 0xC0) == 0x80) {
        codePoint_ = (codePoint_ << 6) | (b & 0x3F);
        if (--needed_ == 0) Finish(out);
        continue;
      }
      // A sequence cut short: dropped, and this byte starts afresh.
      Reject(out);
      needed_ = 0;
      length_ = 0;
    }
    if (b < 0x80) {
      out += byte;
    } else if (b >= 0xC2 && b <= 0xDF) {
      codePoint_ = b & 0x1F;
      needed_ = 1;
      length_ = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      codePoint_ = b & 0x0F;
      needed_ = 2;
      length_ = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      codePoint_ = b & 0x07;
      needed_ = 3;
      length_ = 4;
    } else {
      // Anything else (a stray continuation byte, C0, C1, F5-FF) is not UTF-8: dropped.
      Reject(out);
    }
  }
}

}  // namespace platform
