#pragma once

#include <string>

#include "platform/console/cp437.h"
#include "platform/console/local_console.h"

namespace platform {

// `character` as the terminal receives it.
inline std::string Utf8(char32_t character) {
  std::string out;
  AppendUtf8(out, character);
  return out;
}

// `text` as a whole row of the screen reads.
inline std::string Padded(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

}  // namespace platform
