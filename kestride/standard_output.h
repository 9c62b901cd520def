#pragma once

#include <string_view>

#include "platform/console/local_console.h"

namespace kestride {

// The companion's texts without a sysop's terminal (a BBS's maintenance event writing them to
// a file or a pipe): the bytes as they are on standard output. Clearing the screen writes
// nothing, so the event's log holds only the texts.
class StandardOutput final : public platform::ConsoleOutput {
 public:
  void WriteOutput(std::string_view bytes) override;
  void ClearOutput() override {}
};

}  // namespace kestride
