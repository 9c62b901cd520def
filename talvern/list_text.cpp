/*
 * Strips a caller's name of control bytes first and cuts it to length afterwards.
 */
#include "talvern/list_text.h"

namespace talvern {

std::string WithoutControlBytes(const std::string& name) {
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    // Where char is signed, bytes from 128 up would be negative and get dropped as control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) text += c;
  }
  return text;
}

std::string ListedName(const std::string& name) {
  return WithoutControlBytes(name).substr(0, kLongestListedName);
}

}  // namespace talvern
