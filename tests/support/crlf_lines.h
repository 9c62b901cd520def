#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Lines as a BBS and DOS write them: every line ended by CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The lines of a CR LF text (a final CR LF ends the last line). A bare LF or a missing final
// line end shows as a line of its own with the stray bytes and a marker.
inline std::vector<std::string> SplitCrLf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(std::string(text) + "<no CR LF>");
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace testsupport
