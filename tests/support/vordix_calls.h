#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// One start of the test VORDIX, as it records itself: an "ARG word" line per word, then
// "CWD directory" and "END".
struct VordixCall {
  std::vector<std::string> arguments;
  std::string directory;
  friend bool operator==(const VordixCall&, const VordixCall&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const VordixCall& call) {
  out << "{";
  for (const std::string& argument : call.arguments) out << "[" << argument << "]";
  return out << " in " << call.directory << "}";
}

// Every start the record holds, in order.
inline std::vector<VordixCall> ParseVordixCalls(const std::string& record) {
  std::vector<VordixCall> calls;
  std::istringstream lines(record);
  VordixCall call;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("ARG ")) {
      call.arguments.push_back(line.substr(4));
    } else if (line.starts_with("CWD ")) {
      call.directory = line.substr(4);
    } else if (line == "END") {
      calls.push_back(call);
      call = {};
    }
  }
  return calls;
}

}  // namespace testsupport
