#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Environment;

// A batch file being run: its lines, the line it stands at, and its replaceable parameters
// %0-%9 (%0 is the name as typed).
class BatchFile {
 public:
  // `text` is the file's bytes: lines end in CR LF, LF or CR, and a Ctrl-Z ends the file.
  BatchFile(std::string_view text, std::vector<std::string> parameters);

  // The next line as written, or nothing past the last one.
  std::optional<std::string> NextLine();

  // GOTO: goes on after the line ":label" (searched from the top, any case). False when the
  // file has no such label.
  bool GoTo(std::string_view label);

  // SHIFT: %1 becomes %0, %2 becomes %1, ... (a parameter past the tenth comes into %9).
  void Shift();

  // One pass over `line`: %0-%9 become the parameters (empty when not given), %% becomes %,
  // %NAME% the environment's value (empty when unset), and a lone % is dropped, as DOS did.
  // Substituted text is never looked at again.
  std::string Expand(std::string_view line, const Environment& environment) const;

  // True for a label line (":NAME"), which is never run or echoed.
  static bool IsLabel(std::string_view line);

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  std::vector<std::string> parameters_;
  std::size_t shift_ = 0;
};

}  // namespace platform
