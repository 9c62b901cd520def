#pragma once

// What the benchmarks share besides the door call: the timer, the screen files they write and
// read, and the menu screen over and over.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The sample ANSI menu (a cursor home every 2 KB) over and over to `bytes`, blanks at the end.
inline std::string RepeatedMenu(const std::filesystem::path& sourceDirectory, size_t bytes) {
  const std::string menu = ReadFile(sourceDirectory / "samples" / "talvern.bbs");
  std::string screen;
  while (screen.size() + menu.size() <= bytes) screen += menu;
  screen += std::string(bytes - screen.size(), ' ');
  return screen;
}

}  // namespace bench
