#include "getsys/drop_file_charset.h"

#include <algorithm>

#include "platform/console/cp437.h"
#include "platform/environment.h"
#include "platform/line/caller_charset.h"

namespace getsys {

namespace {

// Decodes `bytes` and splits them into the pieces behind each decoded character.
void DecodeWithPieces(std::string_view bytes, std::string& cp437,
                      std::vector<std::string>& pieces) {
  platform::Utf8InputDecoder decoder('?');
  size_t pieceStart = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    const size_t before = cp437.size();
    const bool wasPending = decoder.Pending();
    decoder.Decode(bytes.substr(at, 1), cp437);
    const size_t grown = cp437.size() - before;
    if (decoder.Pending()) {
      // A continuation, or a byte that opened a sequence: what came out then ended the one
      // before it.
      if (grown > 0) pieces.emplace_back(bytes.substr(pieceStart, at - pieceStart));
      if (grown > 0 || !wasPending) pieceStart = at;
      continue;
    }
    if (grown == 2) {  // a cut sequence, then this byte on its own
      pieces.emplace_back(bytes.substr(pieceStart, at - pieceStart));
      pieceStart = at;
    }
    if (grown > 0) pieces.emplace_back(bytes.substr(pieceStart, at + 1 - pieceStart));
    pieceStart = at + 1;
  }
  const size_t before = cp437.size();
  decoder.Flush(cp437);
  if (cp437.size() > before) pieces.emplace_back(bytes.substr(pieceStart));
}

}  // namespace

bool DropFileInUtf8Setting(const platform::Environment& environment) {
  return platform::NamesUtf8(environment.GetOrEmpty("LINTEL_DROPFILE_CHARSET"));
}

std::string DecodeDropFileLine(DropFileText& text, int n, std::string bytes) {
  if (!text.utf8 || n < 1) return bytes;
  const auto index = static_cast<size_t>(n - 1);
  text.cp437AsRead.resize(std::max(text.cp437AsRead.size(), index + 1));
  text.bytesAsRead.resize(text.cp437AsRead.size());
  std::string& cp437 = text.cp437AsRead[index];
  std::vector<std::string>& pieces = text.bytesAsRead[index];
  cp437.clear();
  pieces.clear();
  DecodeWithPieces(bytes, cp437, pieces);
  return cp437;
}

std::string EncodeDropFileLine(const DropFileText& text, int n, std::string_view cp437) {
  if (!text.utf8) return std::string(cp437);
  const auto index = static_cast<size_t>(n - 1);
  const bool read = n >= 1 && index < text.cp437AsRead.size() &&
                    text.cp437AsRead[index].size() == cp437.size() &&
                    text.bytesAsRead[index].size() == cp437.size();
  if (!read) return platform::Cp437ToUtf8(cp437, /*controlsStayControls=*/true);
  // Character by character, so a change the door made (an upper-cased name) keeps the
  // characters it did not touch as they were read.
  std::string out;
  for (size_t at = 0; at < cp437.size(); ++at) {
    if (cp437[at] == text.cp437AsRead[index][at]) {
      out += text.bytesAsRead[index][at];
    } else {
      out += platform::Cp437ToUtf8(cp437.substr(at, 1), /*controlsStayControls=*/true);
    }
  }
  return out;
}

}  // namespace getsys
