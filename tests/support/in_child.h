#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Runs `body` in a child process and gives back what it wrote to its pipe: the failures it
// found, empty when there were none.
std::string InChild(const std::function<std::string()>& body);

}  // namespace testsupport
