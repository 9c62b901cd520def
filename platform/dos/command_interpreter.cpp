#include "platform/dos/command_interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/dos/batch_file.h"
#include "platform/dos/child_process.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/regular_file.h"
#include "platform/environment.h"
#include "platform/console/local_console.h"
#include "platform/run_time_error.h"

// What this interpreter does differently from DOS's own, on purpose:
// - No redirection and no pipes: "|", "<" and ">" are plain text in a word, so nothing a
//   caller typed can name a file to write or a program to run.
// - Batch parameters are separated by blanks and tabs only (SplitWords), like program words.
// - A program file (.COM, .EXE or a bare name) must be executable on the host; one that is
//   not, or that the host cannot run, gives "Bad command or file name".
// - With no keyboard, DEL *.* and DEL /P are answered No.
// - COPY has no "+" joining; several files copied onto one file are joined, as DOS did.
namespace platform {

namespace {

// The location given to DosPaths; its errors are turned into DOS's messages here.
constexpr int16_t kInterpreterLocation = 9100;
// How deep CALL may nest before DOS ran out of memory.
constexpr size_t kMaxBatchDepth = 32;

constexpr std::string_view kBadCommandMessage = "Bad command or file name";
constexpr std::string_view kFileNotFoundMessage = "File not found";
constexpr std::string_view kPathNotFoundMessage = "Path not found";
constexpr std::string_view kAccessDeniedMessage = "Access denied";
constexpr std::string_view kInvalidDriveMessage = "Invalid drive specification";
constexpr std::string_view kParameterMissingMessage = "Required parameter missing";
constexpr std::string_view kSyntaxErrorMessage = "Syntax error";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view FirstWord(std::string_view text) {
  text = SkipBlanks(text);
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(0, end);
}

// The text after the first word, its leading blanks removed.
std::string_view AfterFirstWord(std::string_view text) {
  text = SkipBlanks(text);
  return SkipBlanks(text.substr(FirstWord(text).size()));
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

// A DOS switch such as /V or /Y; a longer word starting with "/" is a host path.
bool IsSwitch(std::string_view word) {
  if (word.size() == 3 && word[0] == '/' && word[1] == '-') word.remove_prefix(1);
  return word.size() == 2 && word[0] == '/' && std::isalpha(static_cast<unsigned char>(word[1]));
}

std::vector<std::string> WordsWithoutSwitches(std::string_view text) {
  std::vector<std::string> words = CommandInterpreter::SplitWords(text);
  std::erase_if(words, [](const std::string& word) { return IsSwitch(word); });
  return words;
}

// A name split where its last component starts: the directory part keeps its separator.
struct NameParts {
  std::string_view directory;  // as written: "", "C:", "\", "C:\WC30\"
  std::string_view file;       // "*.BAT", "TALVERN.BAT", ""
};

NameParts SplitName(std::string_view name) {
  size_t cut = name.find_last_of("\\/");
  if (cut == name.npos) cut = HasDriveLetter(name) ? 1 : name.npos;
  if (cut == name.npos) return {{}, name};
  return {name.substr(0, cut + 1), name.substr(cut + 1)};
}

// Wildcard matching any case: "*" any run, "?" one character. As in DOS, "NAME.*" also
// matches a name without an extension and "NAME." only such names.
bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (name.find('.') == name.npos) {
    if (pattern.size() >= 2 && pattern.ends_with(".*"))
      pattern.remove_suffix(2);
    else if (pattern.ends_with('.'))
      pattern.remove_suffix(1);
  }
  size_t p = 0, n = 0, starP = pattern.npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (starP != pattern.npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchesEverything(std::string_view pattern) {
  return pattern == "*.*" || pattern == "*" || pattern == "????????.???";
}

// A DOS rename template ("*.BAK", "??X.*") applied to `name`.
std::string ApplyTemplate(std::string_view name, std::string_view pattern) {
  if (MatchesEverything(pattern)) return std::string(name);
  auto split = [](std::string_view text) {
    size_t dot = text.rfind('.');
    if (dot == text.npos) return std::pair{text, std::string_view{}};
    return std::pair{text.substr(0, dot), text.substr(dot + 1)};
  };
  auto fill = [](std::string_view source, std::string_view pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '*') {
        if (i < source.size()) out += source.substr(i);
        break;
      }
      if (pattern[i] != '?')
        out += pattern[i];
      else if (i < source.size())
        out += source[i];
    }
    return out;
  };
  auto [nameBase, nameExtension] = split(name);
  auto [patternBase, patternExtension] = split(pattern);
  std::string result = fill(nameBase, patternBase);
  std::string extension = fill(nameExtension, patternExtension);
  if (!extension.empty()) result += "." + extension;
  return result;
}

std::optional<struct stat> StatOf(const std::string& hostPath) {
  struct stat info {};
  if (stat(hostPath.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool IsDirectory(const std::string& hostPath) {
  auto info = StatOf(hostPath);
  return info && S_ISDIR(info->st_mode);
}

bool IsRegularFile(const std::string& hostPath) {
  auto info = StatOf(hostPath);
  return info && S_ISREG(info->st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  auto first = StatOf(a);
  auto second = StatOf(b);
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The regular files of `directory` that match `pattern`, in name order. Hidden host files
// (".profile") are not DOS files and never match.
std::vector<std::string> MatchingFiles(const std::string& directory, std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !Matches(pattern, name)) continue;
    std::error_code kindError;
    if (entry.is_regular_file(kindError)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A descriptor of a file being typed or copied, closed on every way out.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int Get() const { return fd_; }
  // Closes now, giving the errno of a failed close (a late write error) or 0.
  int Close() {
    int result = close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string_view MessageForErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFoundMessage;
    case ENOTDIR:
      return kPathNotFoundMessage;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Insufficient disk space";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EBUSY:
      return kAccessDeniedMessage;
    default:
      return "General failure";
  }
}

std::string_view MessageForError(int16_t code) {
  switch (code) {
    case kPathNotFound:
      return kPathNotFoundMessage;
    case kPermissionDenied:
      return kAccessDeniedMessage;
    case kDiskFull:
      return "Insufficient disk space";
    default:
      return kFileNotFoundMessage;
  }
}

// Writes all of `bytes` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Reads `fd` to its end, handing each piece to `sink`; 0 or the errno of the failure.
template <typename Sink>
int ReadAll(int fd, Sink&& sink) {
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0 || !sink(std::string_view(buffer, static_cast<size_t>(got)))) return 0;
  }
}

// Opens a regular file for reading; a FIFO or device never blocks the interpreter.
std::pair<int, int> OpenRegularForReading(const std::string& hostPath) {
  int fd = OpenRegularFile(hostPath, O_RDONLY);
  if (fd < 0) return {-1, errno == EISDIR ? ENOENT : errno};
  return {fd, 0};
}

struct CopyResult {
  int error = 0;
  bool atSource = false;            // the source could not be opened
  bool destinationWritten = false;  // a failed copy removes what it wrote
};

// Copies `from` onto `to` (appended when `append`), keeping the source's date and time as
// DOS did unless files are being joined.
CopyResult CopyFileBytes(const std::string& from, const std::string& to, bool append) {
  auto [sourceFd, openError] = OpenRegularForReading(from);
  if (sourceFd < 0) return {openError, true, false};
  OwnedFd source(sourceFd);
  // A node may be appending to it: the copy holds only whole records.
  if (int error = LockWholeFileForReading(source.Get()); error != 0) return {error, true, false};
  struct stat sourceInfo {};
  fstat(source.Get(), &sourceInfo);
  OwnedFd destination(
      open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666));
  if (destination.Get() < 0) return {errno, false, false};
  int writeError = 0;
  int readError = ReadAll(source.Get(), [&](std::string_view piece) {
    writeError = WriteAll(destination.Get(), piece);
    return writeError == 0;
  });
  if (int error = writeError != 0 ? writeError : readError; error != 0) return {error, false, true};
  if (!append) {
    const timespec times[2] = {{0, UTIME_OMIT}, sourceInfo.st_mtim};
    futimens(destination.Get(), times);
  }
  if (int error = destination.Close(); error != 0) return {error, false, true};
  return {0, false, true};
}

// SIGINT and SIGQUIT belong to the sysop's shell while it runs (as system() does), and a
// shell that took the terminal's foreground must not stop us with SIGTTOU when we take it back.
class ShellSignals {
 public:
  ShellSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &ignore, &saved_[i]);
  }
  ~ShellSignals() {
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  ShellSignals(const ShellSignals&) = delete;
  ShellSignals& operator=(const ShellSignals&) = delete;

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGQUIT, SIGTTOU};
  struct sigaction saved_[kCount] {};
};

// The console handed to the shell and taken back (repainted) on every way out.
class SuspendedConsole {
 public:
  explicit SuspendedConsole(LocalConsole& console) : console_(console) {
    console_.SuspendTerminal();
  }
  ~SuspendedConsole() { console_.ResumeTerminal(); }
  SuspendedConsole(const SuspendedConsole&) = delete;
  SuspendedConsole& operator=(const SuspendedConsole&) = delete;

 private:
  LocalConsole& console_;
};

// The shell reads the terminal as any program does: blocking, whatever the console set.
class BlockingDescriptor {
 public:
  explicit BlockingDescriptor(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) != 0) fcntl(fd_, F_SETFL, flags_ & ~O_NONBLOCK);
  }
  ~BlockingDescriptor() {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) != 0) fcntl(fd_, F_SETFL, flags_);
  }
  BlockingDescriptor(const BlockingDescriptor&) = delete;
  BlockingDescriptor& operator=(const BlockingDescriptor&) = delete;

 private:
  int fd_;
  int flags_;
};

// When the terminal is our controlling terminal and the shell left its own process group in
// the foreground, our group takes the foreground back.
void TakeBackForeground(int terminalFd) {
  pid_t foreground = tcgetpgrp(terminalFd);
  if (foreground >= 0 && foreground != getpgrp()) tcsetpgrp(terminalFd, getpgrp());
}

// One COMMAND /C: a command line and the batch files it leads to.
class Interpreter {
 public:
  Interpreter(const DosPaths& paths, const Environment& environment, ConsoleOutput& output,
              bool& echoOn, const std::function<bool()>& stop)
      : paths_(paths), environment_(environment), output_(output), echoOn_(echoOn), stop_(stop) {}

  int Run(std::string_view commandLine) {
    Execute(commandLine, false);
    RunBatchFiles(0);
    return status_;
  }

 private:
  struct Program {
    std::string hostPath;
    bool batch = false;
  };

  void Say(std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    output_.WriteOutput(bytes);
  }

  int Fail(std::string_view message) {
    Say(message);
    return 1;
  }

  std::optional<DosPaths::Resolved> Locate(std::string_view name) const {
    if (name.empty()) name = ".";
    try {
      return paths_.Resolve(name, kInterpreterLocation);
    } catch (const RunTimeError&) {
      return std::nullopt;
    }
  }

  // The host directory a name's directory part stands for, when it exists.
  std::optional<std::string> DirectoryOf(std::string_view directoryPart) const {
    auto resolved = Locate(directoryPart);
    if (!resolved || !resolved->directoryExists || !IsDirectory(resolved->hostPath)) return {};
    return resolved->hostPath;
  }

  bool BadDrive(std::string_view name) const {
    return HasDriveLetter(name) && !paths_.DriveRoot(name[0]);
  }

  // Runs one command; a batch line's expansion has already happened.
  void Execute(std::string_view line, bool call) {
    line = SkipBlanks(line);
    while (!line.empty() && line.front() == '@') line = SkipBlanks(line.substr(1));
    if (line.empty()) return;
    // A built-in's name ends where DOS ended it: "CD\WC30", "ECHO.", "TYPE FILE".
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '/' && line[end] != '\\' &&
           line[end] != '.') {
      ++end;
    }
    const std::string name = UpperCase(line.substr(0, end));
    const std::string_view rest = line.substr(end);
    try {
      std::string_view word = FirstWord(line);
      if (word.size() == 2 && HasDriveLetter(word)) {
        status_ = ChangeDrive(word[0]);
      } else if (name == "TYPE") {
        status_ = Type(rest);
      } else if (name == "COPY") {
        status_ = Copy(rest);
      } else if (name == "DEL" || name == "ERASE") {
        status_ = Delete(rest);
      } else if (name == "CD" || name == "CHDIR") {
        status_ = ChangeDirectory(rest);
      } else if (name == "ECHO") {
        status_ = Echo(rest);
      } else if (name == "CLS") {
        output_.ClearOutput();
        status_ = 0;
      } else if (name == "REM") {
        status_ = 0;
      } else if (name == "PAUSE") {
        Say("Press any key to continue . . .");
        output_.WaitForKey();
        status_ = 0;
      } else if (name == "GOTO") {
        status_ = GoTo(rest);
      } else if (name == "SHIFT") {
        if (!batchFiles_.empty()) batchFiles_.back().Shift();
        status_ = 0;
      } else if (name == "IF") {
        status_ = If(rest);
      } else if (name == "FOR") {
        status_ = For(rest);
      } else if (name == "CALL") {
        if (!SkipBlanks(rest).empty()) Execute(rest, true);
      } else {
        status_ = RunProgram(line, call);
      }
    } catch (const RunTimeError& error) {
      status_ = Fail(MessageForError(error.code));
    }
  }

  void RunBatchFiles(size_t depth) {
    while (batchFiles_.size() > depth && !(stop_ && stop_())) {
      std::optional<std::string> line = batchFiles_.back().NextLine();
      if (!line) {
        batchFiles_.pop_back();
        continue;
      }
      RunBatchLine(*line);
    }
  }

  void RunBatchLine(std::string_view raw) {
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

  int ChangeDrive(char letter) {
    letter = Upper(letter);
    if (!paths_.DriveRoot(letter)) return Fail(kInvalidDriveMessage);
    if (paths_.CurrentDrive() == letter) return 0;
    const std::string root{letter, ':', '\\'};
    if (!paths_.ChangeDirectory(root)) return Fail(kInvalidDriveMessage);
    return 0;
  }

  int Type(std::string_view rest) {
    std::vector<std::string> words = WordsWithoutSwitches(rest);
    if (words.empty()) return Fail(kParameterMissingMessage);
    const std::string& name = words[0];
    if (BadDrive(name)) return Fail(kInvalidDriveMessage);
    auto resolved = Locate(name);
    if (HasWildcard(name) || !resolved || !resolved->directoryExists) {
      return Fail(kFileNotFoundMessage);
    }
    auto [fd, openError] = OpenRegularForReading(resolved->hostPath);
    if (fd < 0) return Fail(MessageForErrno(openError));
    OwnedFd file(fd);
    int readError = ReadAll(file.Get(), [&](std::string_view piece) {
      size_t end = piece.find('\x1a');
      output_.WriteOutput(piece.substr(0, end));
      return end == piece.npos;
    });
    if (readError != 0) return Fail(MessageForErrno(readError));
    return 0;
  }

  // The files a source name stands for: a wildcard, a directory (all its files) or a file.
  struct SourceFiles {
    std::string directory;    // host directory
    std::string shownPrefix;  // the directory as written, for the names DOS lists
    std::vector<std::string> names;
    bool listed = false;  // wildcard or directory: DOS shows each name it copies
  };

  SourceFiles FindSources(std::string_view name) const {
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
      if (!shown.ends_with('\\') && !shown.ends_with('/') && !shown.ends_with(':')) shown += '\\';
      sources = {resolved->hostPath, shown, MatchingFiles(resolved->hostPath, "*.*"), true};
      return sources;
    }
    if (!IsRegularFile(resolved->hostPath)) return sources;
    std::filesystem::path host(resolved->hostPath);
    sources = {host.parent_path().string(),
               std::string(parts.directory),
               {host.filename().string()},
               false};
    return sources;
  }

  int Copy(std::string_view rest) {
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
      targetFile = resolved->hostPath;
    }
    if (!targetDirectory && targetFile.empty()) {
      Say(kPathNotFoundMessage);
      copied(0);
      return 1;
    }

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
    int count = 0;
    int status = 0;
    for (size_t i = 0; i < copies.size(); ++i) {
      const auto& [from, to] = copies[i];
      const std::string& fileName = sources.names[i];
      if (sources.listed) Say(sources.shownPrefix + fileName);
      CopyResult result = CopyFileBytes(from, to, joining && i > 0);
      if (result.error != 0) {
        if (result.destinationWritten || (joining && i > 0)) unlink(to.c_str());
        const bool missing = result.error == ENOENT || result.error == ENOTDIR;
        status = Fail(!missing          ? MessageForErrno(result.error)
                      : result.atSource ? kFileNotFoundMessage
                                        : kPathNotFoundMessage);
        if (joining) count = 0;
        break;
      }
      if (!joining || i == 0) ++count;
    }
    copied(count);
    return status;
  }

  int Delete(std::string_view rest) {
    const std::vector<std::string> all = CommandInterpreter::SplitWords(rest);
    const bool askEach = std::any_of(all.begin(), all.end(), [](const std::string& word) {
      return SameIgnoringCase(word, "/P");
    });
    std::vector<std::string> words = WordsWithoutSwitches(rest);
    if (words.empty()) return Fail(kParameterMissingMessage);
    const std::string& name = words[0];
    if (BadDrive(name)) return Fail(kInvalidDriveMessage);
    NameParts parts = SplitName(name);
    std::optional<std::string> directory;
    std::string shown(parts.directory);
    std::string pattern(parts.file);
    std::vector<std::string> names;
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
      names = {host.filename().string()};
    } else {
      return Fail(kFileNotFoundMessage);
    }
    if (!directory) return Fail(kPathNotFoundMessage);
    // DOS asked; no one can answer here, so the answer is No and nothing is deleted.
    if (MatchesEverything(pattern) && !askEach) {
      Say("All files in directory will be deleted!");
      Say("Are you sure (Y/N)?N");
      return 1;
    }
    if (names.empty()) names = MatchingFiles(*directory, pattern);
    if (names.empty()) return Fail(kFileNotFoundMessage);
    int status = 0;
    for (const std::string& fileName : names) {
      if (askEach) {
        Say(shown + fileName + ",    Delete (Y/N)?N");
      } else if (unlink(JoinHost(*directory, fileName).c_str()) != 0) {
        status = Fail(MessageForErrno(errno));
      }
    }
    return status;
  }

  int ChangeDirectory(std::string_view rest) {
    std::string_view target = FirstWord(rest);
    if (target.empty()) {
      Say(paths_.CurrentDirectoryText());
      return 0;
    }
    if (BadDrive(target)) return Fail(kInvalidDriveMessage);
    if (target.size() == 2 && HasDriveLetter(target)) {
      const char letter = Upper(target[0]);
      Say(paths_.CurrentDrive() == letter ? paths_.CurrentDirectoryText()
                                          : std::string{letter, ':', '\\'});
      return 0;
    }
    if (!paths_.ChangeDirectory(target)) return Fail("Invalid directory");
    return 0;
  }

  int Echo(std::string_view rest) {
    if (SkipBlanks(rest).empty()) {
      Say(echoOn_ ? "ECHO is on" : "ECHO is off");
      return 0;
    }
    // "ECHO." prints an empty line, "ECHO.TEXT" the text.
    if (rest.front() == '.') {
      Say(rest.substr(1));
      return 0;
    }
    std::string_view text = SkipBlanks(rest);
    const std::string word = UpperCase(TrimRight(text));
    if (word == "ON") {
      echoOn_ = true;
    } else if (word == "OFF") {
      echoOn_ = false;
    } else {
      Say(text);
    }
    return 0;
  }

  int GoTo(std::string_view rest) {
    if (batchFiles_.empty()) return 0;  // DOS ignored GOTO outside a batch file
    ++transfers_;
    if (!batchFiles_.back().GoTo(rest)) {
      batchFiles_.pop_back();  // DOS ended the batch file
      return Fail("Label not found");
    }
    return 0;
  }

  bool Exists(std::string_view name) const {
    if (name.empty() || BadDrive(name)) return false;
    NameParts parts = SplitName(name);
    // "IF EXIST C:\WC30\NUL": the DOS way of asking for a directory.
    if (SameIgnoringCase(parts.file, "NUL")) return DirectoryOf(parts.directory).has_value();
    if (HasWildcard(parts.file)) {
      auto directory = DirectoryOf(parts.directory);
      return directory && !MatchingFiles(*directory, parts.file).empty();
    }
    auto resolved = Locate(name);
    return resolved && resolved->directoryExists && IsRegularFile(resolved->hostPath);
  }

  int If(std::string_view rest) {
    std::string_view text = SkipBlanks(rest);
    bool negate = false;
    if (SameIgnoringCase(FirstWord(text), "NOT")) {
      negate = true;
      text = AfterFirstWord(text);
    }
    bool condition = false;
    std::string_view command;
    std::string_view keyword = FirstWord(text);
    if (SameIgnoringCase(keyword, "ERRORLEVEL")) {
      text = AfterFirstWord(text);
      std::string_view number = FirstWord(text);
      int level = 0;
      auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
      if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
        return Fail(kSyntaxErrorMessage);
      }
      condition = errorLevel_ >= level;
      command = AfterFirstWord(text);
    } else if (SameIgnoringCase(keyword, "EXIST")) {
      text = AfterFirstWord(text);
      condition = Exists(FirstWord(text));
      command = AfterFirstWord(text);
    } else {
      size_t equals = text.find("==");
      if (equals == text.npos) return Fail(kSyntaxErrorMessage);
      std::string_view left = TrimRight(text.substr(0, equals));
      std::string_view after = SkipBlanks(text.substr(equals + 2));
      std::string_view right = FirstWord(after);
      if (left.empty() || right.empty() || left.find_first_of(" \t") != left.npos) {
        return Fail(kSyntaxErrorMessage);
      }
      condition = left == right;
      command = AfterFirstWord(after);
    }
    if (command.empty()) return Fail(kSyntaxErrorMessage);
    if (condition == negate) return 0;
    Execute(command, false);
    return status_;
  }

  // FOR %V IN (set) DO command: the command once for each item of the set, a wildcard
  // item standing for the matching files.
  int For(std::string_view rest) {
    std::string_view text = SkipBlanks(rest);
    std::string_view variable = FirstWord(text);
    if (variable.size() != 2 || variable[0] != '%') return Fail(kSyntaxErrorMessage);
    text = SkipBlanks(text.substr(variable.size()));
    if (!SameIgnoringCase(text.substr(0, 2), "IN")) return Fail(kSyntaxErrorMessage);
    text = SkipBlanks(text.substr(2));
    size_t close = text.find(')');
    if (text.empty() || text.front() != '(' || close == text.npos) return Fail(kSyntaxErrorMessage);
    std::string_view set = text.substr(1, close - 1);
    text = SkipBlanks(text.substr(close + 1));
    if (text.size() < 3 || !SameIgnoringCase(text.substr(0, 2), "DO") || !IsBlank(text[2])) {
      return Fail(kSyntaxErrorMessage);
    }
    std::string_view command = SkipBlanks(text.substr(3));
    if (command.empty()) return Fail(kSyntaxErrorMessage);
    if (inFor_) return Fail("FOR cannot be nested");

    std::vector<std::string> values;
    std::string item;
    auto addItem = [&] {
      if (item.empty()) return;
      NameParts parts = SplitName(item);
      if (!HasWildcard(parts.file)) {
        values.push_back(item);
      } else if (auto directory = DirectoryOf(parts.directory)) {
        for (const std::string& name : MatchingFiles(*directory, parts.file)) {
          values.push_back(std::string(parts.directory) + name);
        }
      }
      item.clear();
    };
    for (char c : set) {
      if (IsBlank(c) || c == ',' || c == ';')
        addItem();
      else
        item += c;
    }
    addItem();

    inFor_ = true;
    const unsigned transfersBefore = transfers_;
    status_ = 0;
    for (const std::string& value : values) {
      std::string line;
      for (size_t i = 0; i < command.size(); ++i) {
        if (command.substr(i, 2) == variable) {
          line += value;
          ++i;
        } else {
          line += command[i];
        }
      }
      Execute(line, false);
      if (transfers_ != transfersBefore) break;  // GOTO or another batch file took over
    }
    inFor_ = false;
    return status_;
  }

  // The directories searched for a program after the current one: PATH, with ":" between
  // host directories, or ";" between DOS names when it holds a backslash.
  std::vector<std::string> SearchPath() const {
    std::string path = environment_.GetOrEmpty("PATH");
    const bool dosNames = path.find('\\') != path.npos;
    const char separator = dosNames ? ';' : ':';
    std::vector<std::string> directories;
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(separator, start);
      if (end == path.npos) end = path.size();
      std::string entry = path.substr(start, end - start);
      if (!entry.empty()) directories.push_back(std::move(entry));
      start = end + 1;
    }
    return directories;
  }

  std::optional<Program> FindProgram(std::string_view word) const {
    const bool hasDirectory = word.find_first_of("\\/:") != word.npos;
    NameParts parts = SplitName(word);
    size_t dot = parts.file.rfind('.');
    const std::string extension = dot == parts.file.npos ? "" : UpperCase(parts.file.substr(dot));
    struct Candidate {
      std::string_view suffix;
      bool batch;
    };
    std::vector<Candidate> candidates;
    if (extension == ".COM" || extension == ".EXE") {
      candidates = {{"", false}};
    } else if (extension == ".BAT") {
      candidates = {{"", true}};
    } else {
      candidates = {{".COM", false}, {".EXE", false}, {".BAT", true}, {"", false}};
    }
    std::vector<std::string> prefixes = {""};
    if (!hasDirectory) {
      for (std::string& directory : SearchPath()) {
        const bool dosName = directory.find('\\') != directory.npos;
        if (dosName && !directory.ends_with('\\')) directory += '\\';
        if (!dosName && !directory.ends_with('/')) directory += '/';
        prefixes.push_back(std::move(directory));
      }
    }
    for (const std::string& prefix : prefixes) {
      for (const Candidate& candidate : candidates) {
        std::string name = prefix;
        name += word;
        name += candidate.suffix;
        auto resolved = Locate(name);
        if (!resolved || !resolved->directoryExists || !IsRegularFile(resolved->hostPath)) {
          continue;
        }
        // A host program must be executable; a DOS program file that is not is no program here.
        if (!candidate.batch && access(resolved->hostPath.c_str(), X_OK) != 0) continue;
        return Program{resolved->hostPath, candidate.batch};
      }
    }
    return std::nullopt;
  }

  int RunProgram(std::string_view line, bool call) {
    std::string_view word = FirstWord(line);
    // "PROG/X" is PROG with the switch /X; a word starting with "/" is a host path.
    if (size_t slash = word.find('/'); slash != word.npos && slash > 0)
      word = word.substr(0, slash);
    const std::string_view rest = line.substr(word.size());
    std::optional<Program> program = FindProgram(word);
    if (!program) return Fail(kBadCommandMessage);

    std::vector<std::string> arguments = CommandInterpreter::SplitWords(rest);
    arguments.insert(arguments.begin(), std::string(word));
    if (program->batch) return StartBatchFile(program->hostPath, std::move(arguments), call);

    ChildProcess child(program->hostPath, arguments, ChildStreams{});
    if (child.StartError() != 0) return Fail(kBadCommandMessage);
    child.ReadOutput([this](std::string_view bytes) { output_.WriteOutput(bytes); }, stop_);
    errorLevel_ = child.Wait(stop_);
    return errorLevel_;
  }

  int StartBatchFile(const std::string& hostPath, std::vector<std::string> parameters, bool call) {
    auto [fd, openError] = OpenRegularForReading(hostPath);
    if (fd < 0) return Fail("Batch file missing");
    OwnedFd file(fd);
    // Read up to the Ctrl-Z that ends it, each line no longer than a string holds.
    std::string text;
    size_t lineLength = 0;
    bool lineTooLong = false;
    if (ReadAll(file.Get(), [&](std::string_view piece) {
          const size_t end = piece.find('\x1a');
          piece = piece.substr(0, end);
          for (char c : piece) {
            lineLength = c == '\r' || c == '\n' ? 0 : lineLength + 1;
            if (lineLength > kLongestRead) {
              lineTooLong = true;
              return false;
            }
          }
          text += piece;
          return end == std::string_view::npos;
        }) != 0) {
      return Fail("Batch file missing");
    }
    if (lineTooLong) return Fail("Insufficient memory");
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

  const DosPaths& paths_;
  const Environment& environment_;
  ConsoleOutput& output_;
  bool& echoOn_;
  const std::function<bool()>& stop_;
  std::vector<BatchFile> batchFiles_;  // the running batch file last; CALL adds one
  int status_ = 0;
  int errorLevel_ = 0;      // the exit status of the last program, for IF ERRORLEVEL
  unsigned transfers_ = 0;  // counts GOTOs and batch starts, so FOR can stop after one
  bool inFor_ = false;
};

}  // namespace

CommandInterpreter::CommandInterpreter(const DosPaths& paths, const Environment& environment,
                                       ConsoleOutput& output)
    : paths_(paths), environment_(environment), output_(output) {}

int CommandInterpreter::Run(std::string_view commandLine) {
  echoOn_ = true;  // every Run is a fresh COMMAND /C
  Interpreter interpreter(paths_, environment_, output_, echoOn_, stop_);
  return interpreter.Run(commandLine);
}

int CommandInterpreter::RunInteractiveShell(LocalConsole& console) {
  if (!console.HasTerminal()) {
    output_.WriteOutput(std::string(kBadCommandMessage) + "\r\n");
    return -1;
  }
  std::string shell = environment_.GetOrEmpty("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  console.Paint();
  int status = -1;
  int startError = 0;
  {
    SuspendedConsole suspended(console);
    ShellSignals shellSignals;
    const int terminal = console.TerminalDescriptor();
    BlockingDescriptor blocking(terminal);
    // The one shell the system starts: interactive, with no command text at all.
    ChildProcess child(shell, {shell}, ChildStreams{terminal, terminal, terminal});
    startError = child.StartError();
    status = child.Wait(stop_);
    TakeBackForeground(terminal);
  }
  if (startError != 0) {
    output_.WriteOutput(std::string(kBadCommandMessage) + "\r\n");
    return -1;
  }
  return status;
}

std::vector<std::string> CommandInterpreter::SplitWords(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  for (char c : commandLine) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace platform
