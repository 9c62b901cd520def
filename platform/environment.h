#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// Where settings come from: the process environment in the programs, a map in tests.
class Environment {
 public:
  virtual ~Environment() = default;
  // The value of `name`, or nothing when it is not set.
  virtual std::optional<std::string> Get(const std::string& name) const = 0;
  // The value of `name`, or "" when it is not set.
  std::string GetOrEmpty(const std::string& name) const { return Get(name).value_or(""); }
};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) const override;
};

class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::optional<std::string> Get(const std::string& name) const override;
  void Set(const std::string& name, std::string value) { values_[name] = std::move(value); }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace platform
