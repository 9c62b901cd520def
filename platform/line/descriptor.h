#pragma once

#include <set>

namespace platform {

// True when `fd` is a descriptor the program has open.
bool IsOpenDescriptor(int fd);
// True when `fd` is open and neither a regular file nor a directory: a socket, a terminal or
// another device, a pipe.
bool CanBeALine(int fd);

// The descriptors the program was started with (the BBS's line among them), recorded before
// the program opens any of its own, so a drop file can only name one the BBS really passed.
class InheritedDescriptors {
 public:
  // What is open now; taken first thing at the program's start.
  static InheritedDescriptors Record();
  bool Contains(int fd) const { return open_.contains(fd); }

 private:
  std::set<int> open_;
};

}  // namespace platform
