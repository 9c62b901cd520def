#include <unistd.h>

#include "platform/console/local_console.h"
#include "platform/dos/child_process.h"
#include "platform/dos/command_waits.h"
#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/command_words.h"
#include "platform/dos/interpreter/dos_messages.h"
#include "platform/dos/interpreter/dos_wildcards.h"
#include "platform/dos/interpreter/host_files.h"
#include "platform/dos/interpreter/program_starter.h"
#include "platform/environment.h"

// External programs: found case-insensitively in the current directory and then on PATH
// (.COM, .EXE, .BAT, then the bare name), batch files run by the interpreter itself.
namespace platform::interpreter {

std::optional<int> ChildProgramStarter::Start(const std::string& hostPath,
                                              const std::vector<std::string>& arguments,
                                              ConsoleOutput& output) {
  ChildProcess child(hostPath, arguments, ChildStreams{});
  if (child.StartError() != 0) return std::nullopt;
  child.ReadOutput([&output](std::string_view bytes) { output.WriteOutput(bytes); }, waits_);
  return child.Wait(waits_);
}

// The directories searched for a program after the current one: PATH, with ":" between
// host directories, or ";" between DOS names when it holds a backslash.
std::vector<std::string> CommandRun::SearchPath() const {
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

std::optional<CommandRun::Program> CommandRun::FindProgram(std::string_view word) const {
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

int CommandRun::RunProgram(std::string_view line, bool call) {
  std::string_view word = FirstWord(line);
  // "PROG/X" is PROG with the switch /X; a word starting with "/" is a host path.
  if (size_t slash = word.find('/'); slash != word.npos && slash > 0) word = word.substr(0, slash);
  const std::string_view rest = line.substr(word.size());
  std::optional<Program> program = FindProgram(word);
  if (!program) return Fail(kBadCommandMessage);

  std::vector<std::string> arguments = SplitWords(rest);
  arguments.insert(arguments.begin(), std::string(word));
  if (program->batch) return StartBatchFile(program->hostPath, std::move(arguments), call);

  std::optional<int> exitStatus = programs_.Start(program->hostPath, arguments, output_);
  if (!exitStatus) return Fail(kBadCommandMessage);
  errorLevel_ = *exitStatus;
  return errorLevel_;
}

}  // namespace platform::interpreter
