/*
 * Shows, copies and deletes host files named in DOS form. Each command takes its names from the
 * words left after switches are dropped, refuses a missing name or a bad drive, and resolves the
 * rest through Locate or DirectoryOf before it touches a file. Copy works in two passes: it first
 * plans every from-to pair, then writes them in order. Host paths serve the file calls, while the
 * names shown to the user keep the directory as it was typed.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/console/local_console.h"
#include "platform/dos/command_waits.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/command_words.h"
#include "platform/dos/interpreter/dos_messages.h"
#include "platform/dos/interpreter/dos_wildcards.h"
#include "platform/dos/interpreter/host_files.h"

// TYPE, COPY and DEL/ERASE.
namespace platform::interpreter {

int CommandRun::Type(std::string_view rest) {
  std::vector<std::string> words = WordsWithoutSwitches(rest);
  if (words.empty()) return Fail(kParameterMissingMessage);
  const std::string& name = words[0];
  if (BadDrive(name)) return Fail(kInvalidDriveMessage);
  auto resolved = Locate(name);
  // Wildcards are not expanded here; such a name is reported as not found.
  if (HasWildcard(name) || !resolved || !resolved->directoryExists) {
    return Fail(kFileNotFoundMessage);
  }
  auto [file, openError] = OpenRegularForReading(resolved->hostPath);
  if (!file.IsOpen()) return Fail(MessageForErrno(openError));
  int readError = ReadAll(file.Get(), [&](std::string_view piece) {
    size_t end = piece.find('\x1a');
    output_.WriteOutput(piece.substr(0, end));
    // Ctrl-Z ends a DOS text, so returning false stops ReadAll there, and that counts as success.
    // Without one, end is npos and the whole piece is written.
    return end == piece.npos;
  });
  if (readError != 0) return Fail(MessageForErrno(readError));
  return 0;
}

// The files a source name stands for: a wildcard, a directory (all its files) or a file.
struct CommandRun::SourceFiles {
  std::string directory;    // host directory
  std::string shownPrefix;  // the directory as written, for the names DOS lists
  // Bare file names inside `directory`. An empty list is how FindSources reports that it found
  // nothing, whatever the cause.
  std::vector<std::string> names;
  bool listed = false;  // wildcard or directory: DOS shows each name it copies
};

CommandRun::SourceFiles CommandRun::FindSources(std::string_view name) const {
  SourceFiles sources;
  NameParts parts = SplitName(name);
  if (HasWildcard(parts.file)) {
    auto directory = DirectoryOf(parts.directory);
    if (!directory) return sources;
    sources = {*directory, std::string(parts.directory), MatchingFiles(*directory, parts.file),
               true};
    return sources;
  }
  auto resolved = Locate(name);
  if (!resolved || !resolved->directoryExists) return sources;
  if (IsDirectory(resolved->hostPath)) {
    std::string shown(name);
    // Makes the text ready to have a file name put after it: "C:\WC30" becomes "C:\WC30\", while
    // "C:" stays, as "C:A.BAT" is already a full name.
    if (!shown.ends_with('\\') && !shown.ends_with('/') && !shown.ends_with(':')) shown += '\\';
    sources = {resolved->hostPath, shown, MatchingFiles(resolved->hostPath, "*.*"), true};
    return sources;
  }
  if (!IsRegularFile(resolved->hostPath)) return sources;
  std::filesystem::path host(resolved->hostPath);
  // The name comes from the resolved host path and not from the typed word, so the copy is named
  // after the file on disk.
  sources = {
      host.parent_path().string(), std::string(parts.directory), {host.filename().string()}, false};
  return sources;
}

int CommandRun::Copy(std::string_view rest) {
  std::vector<std::string> words = WordsWithoutSwitches(rest);
  if (words.empty()) return Fail(kParameterMissingMessage);
  if (words.size() > 2) return Fail("Too many parameters - " + words[2]);
  const std::string& source = words[0];
  const std::string destination = words.size() > 1 ? words[1] : "";
  auto copied = [this](int count) {
    char line[64];
    std::snprintf(line, sizeof line, "%9d file(s) copied", count);
    Say(line);
  };
  if (BadDrive(source) || BadDrive(destination)) return Fail(kInvalidDriveMessage);

  SourceFiles sources = FindSources(source);
  if (sources.names.empty()) {
    Say(std::string(kFileNotFoundMessage) + " - " + source);
    copied(0);
    return 1;
  }

  // Where the copies go: a directory (names kept or made from a template) or one file.
  std::optional<std::string> targetDirectory;
  std::string nameTemplate = "*.*";
  std::string targetFile;
  NameParts destinationParts = SplitName(destination);
  if (HasWildcard(destinationParts.file)) {
    targetDirectory = DirectoryOf(destinationParts.directory);
    nameTemplate = std::string(destinationParts.file);
  } else if (auto resolved = Locate(destination); resolved && IsDirectory(resolved->hostPath)) {
    targetDirectory = resolved->hostPath;
  } else if (!resolved || !resolved->directoryExists || destinationParts.file.empty()) {
    targetDirectory.reset();
  } else {
    // The target file itself need not exist yet; only its directory must.
    targetFile = resolved->hostPath;
  }
  // Past this check exactly one of the two targets is set, which the choice of `to` below relies
  // on.
  if (!targetDirectory && targetFile.empty()) {
    Say(kPathNotFoundMessage);
    copied(0);
    return 1;
  }

  // Kept in the same order as sources.names, because the copy loop uses one index for both.
  std::vector<std::pair<std::string, std::string>> copies;  // from, to
  for (const std::string& fileName : sources.names) {
    std::string from = JoinHost(sources.directory, fileName);
    std::string to = targetDirectory
                         ? JoinHost(*targetDirectory, ApplyTemplate(fileName, nameTemplate))
                         : targetFile;
    // Checked before anything is written, so a file joined into itself is never cut short.
    if (SameFile(from, to)) {
      Say("File cannot be copied onto itself");
      copied(0);
      return 1;
    }
    copies.emplace_back(std::move(from), std::move(to));
  }

  // Several files onto one file join into it, as DOS's COPY did.
  const bool joining = !targetDirectory && copies.size() > 1;
  const LockWait wait{waits_.clock, waits_.waiter, {}};
  int count = 0;
  int status = 0;
  for (size_t i = 0; i < copies.size(); ++i) {
    const auto& [from, to] = copies[i];
    const std::string& fileName = sources.names[i];
    if (sources.listed) Say(sources.shownPrefix + fileName);
    // When joining, the first file truncates the target and the later ones append to it.
    CopyResult result = CopyFileBytes(from, to, joining && i > 0, wait);
    if (result.error != 0) {
      // A target that was opened for this copy is incomplete and is removed. In a join that holds
      // from the second file on, even if the source failed to open, since earlier files are
      // already in the target. If the very first source can't be opened, an existing target is
      // left alone.
      if (result.destinationWritten || (joining && i > 0)) unlink(to.c_str());
      // The same errno means a missing file on the source side but a missing directory on the
      // destination side.
      const bool missing = result.error == ENOENT || result.error == ENOTDIR;
      status = Fail(!missing          ? MessageForErrno(result.error)
                    : result.atSource ? kFileNotFoundMessage
                                      : kPathNotFoundMessage);
      // The joined file was removed or never begun, so nothing counts as copied. Without joining,
      // the copies finished before the failure stay and are counted.
      if (joining) count = 0;
      break;
    }
    // A join makes one file, so three sources onto one target report 1.
    if (!joining || i == 0) ++count;
  }
  copied(count);
  return status;
}

int CommandRun::Delete(std::string_view rest) {
  const std::vector<std::string> all = SplitWords(rest);
  // Looked up in the full word list, because WordsWithoutSwitches drops "/P".
  const bool askEach = std::any_of(
      all.begin(), all.end(), [](const std::string& word) { return SameIgnoringCase(word, "/P"); });
  std::vector<std::string> words = WordsWithoutSwitches(rest);
  if (words.empty()) return Fail(kParameterMissingMessage);
  const std::string& name = words[0];
  if (BadDrive(name)) return Fail(kInvalidDriveMessage);
  NameParts parts = SplitName(name);
  std::optional<std::string> directory;
  std::string shown(parts.directory);
  std::string pattern(parts.file);
  std::vector<std::string> names;
  // An empty file part, as in "C:\WC30\", stands for all files of that directory.
  if (parts.file.empty() || HasWildcard(parts.file)) {
    directory = DirectoryOf(parts.directory);
    if (parts.file.empty()) pattern = "*.*";
  } else if (auto resolved = Locate(name); resolved && IsDirectory(resolved->hostPath)) {
    directory = resolved->hostPath;
    shown = name + "\\";
    pattern = "*.*";
  } else if (resolved && resolved->directoryExists && IsRegularFile(resolved->hostPath)) {
    std::filesystem::path host(resolved->hostPath);
    directory = host.parent_path().string();
    // Filling the list here skips the wildcard search below, so just this one file is deleted.
    names = {host.filename().string()};
  } else {
    return Fail(kFileNotFoundMessage);
  }
  if (!directory) return Fail(kPathNotFoundMessage);
  // DOS asked; no one can answer here, so the answer is No and nothing is deleted.
  if (MatchesEverything(pattern) && !askEach) {
    Say("All files in directory will be deleted!");
    Say("Are you sure (Y/N)?N");
    // Returned before the directory is read, so the question appears even when it holds no files.
    return 1;
  }
  if (names.empty()) names = MatchingFiles(*directory, pattern);
  if (names.empty()) return Fail(kFileNotFoundMessage);
  int status = 0;
  for (const std::string& fileName : names) {
    if (askEach) {
      // With /P each file gets the answer No as well: the names are listed, nothing is unlinked
      // and the status stays 0.
      Say(shown + fileName + ",    Delete (Y/N)?N");
    } else if (unlink(JoinHost(*directory, fileName).c_str()) != 0) {
      // The loop goes on after a failure, and a later success does not clear the status.
      status = Fail(MessageForErrno(errno));
    }
  }
  return status;
}

}  // namespace platform::interpreter
