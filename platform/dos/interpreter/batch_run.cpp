#include "platform/console/local_console.h"
#include "platform/dos/command_waits.h"
#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/command_words.h"
#include "platform/dos/interpreter/host_files.h"
#include "platform/dos/regular_file.h"

// Batch files: read whole, then run line by line; CALL nests them, a plain name replaces one.
namespace platform::interpreter {

namespace {

// How deep CALL may nest before DOS ran out of memory.
constexpr size_t kMaxBatchDepth = 32;

}  // namespace

void CommandRun::RunBatchFiles(size_t depth) {
  while (batchFiles_.size() > depth && !waits_.Stopped()) {
    if (batchLineLimit_ && batchLinesRun_ >= *batchLineLimit_) {
      batchFiles_.clear();
      return;
    }
    std::optional<std::string> line = batchFiles_.back().NextLine();
    if (!line) {
      batchFiles_.pop_back();
      continue;
    }
    ++batchLinesRun_;
    RunBatchLine(*line);
  }
}

void CommandRun::RunBatchLine(std::string_view raw) {
  if (raw.size() > kLongestRead) {
    // One line no command can hold (a caller's name of any length in the event list): it
    // is refused on its own, and the batch file goes on.
    Say("Line too long");
    return;
  }
  if (BatchFile::IsLabel(raw)) return;
  std::string_view text = SkipBlanks(raw);
  const bool quiet = !text.empty() && text.front() == '@';
  if (quiet) text.remove_prefix(1);
  const std::string line = batchFiles_.back().Expand(text, environment_);
  if (SkipBlanks(line).empty()) return;
  if (echoOn_ && !quiet) {
    output_.WriteOutput("\r\n" + paths_.CurrentDirectoryText() + ">" + line + "\r\n");
  }
  Execute(line, false);
}

int CommandRun::StartBatchFile(const std::string& hostPath, std::vector<std::string> parameters,
                               bool call) {
  auto [file, openError] = OpenRegularForReading(hostPath);
  if (!file.IsOpen()) return Fail("Batch file missing");
  // Read up to the Ctrl-Z that ends it. Of a line longer than a string holds only one byte
  // more is kept: enough for RunBatchLine to refuse it, and the lines after it still run.
  std::string text;
  size_t lineLength = 0;
  if (ReadAll(file.Get(), [&](std::string_view piece) {
        const size_t end = piece.find('\x1a');
        piece = piece.substr(0, end);
        for (char c : piece) {
          lineLength = c == '\r' || c == '\n' ? 0 : lineLength + 1;
          if (lineLength <= kLongestRead + 1) text += c;
        }
        return end == std::string_view::npos;
      }) != 0) {
    return Fail("Batch file missing");
  }
  ++transfers_;
  BatchFile batch(text, std::move(parameters));
  if (call || batchFiles_.empty()) {
    if (batchFiles_.size() >= kMaxBatchDepth) return Fail("Insufficient memory");
    const size_t depth = batchFiles_.size();
    batchFiles_.push_back(std::move(batch));
    // CALL runs the file to its end now; a plain name runs after this line.
    if (call) RunBatchFiles(depth);
  } else {
    // Without CALL, DOS went over to the new batch file and never came back.
    batchFiles_.back() = std::move(batch);
  }
  return status_;
}

}  // namespace platform::interpreter
