// The colour-code writer: WriteText with a fuzzed text and settings to a scripted caller's line
// and the headless console.
#include "display/write_text.h"
#include "fuzz/fuzz_support.h"

namespace {

// Settings from the first bytes, kept to the ranges the door's calls use and a little beyond.
int16_t Setting(const uint8_t*& data, size_t& size, int low, int high) {
  if (size == 0) return 0;
  const int span = high - low + 1;
  const int value = low + (*data % span);
  ++data;
  --size;
  return static_cast<int16_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testsupport::TestSession t;
  display::WriteOptions options;
  options.colour = Setting(data, size, -1, 16);
  options.background = Setting(data, size, -1, 8);
  options.blink = Setting(data, size, 0, 1);
  options.bell = Setting(data, size, 0, 1);
  options.row = Setting(data, size, -1, 26);
  options.column = Setting(data, size, -1, 81);
  options.lineBreak = Setting(data, size, 0, 1);
  options.centre = Setting(data, size, 0, 2);
  options.caseMode = Setting(data, size, -1, 1);
  options.colourCodes = Setting(data, size, 0, 1);
  const int16_t ansi = Setting(data, size, 0, 1) != 0 ? -1 : 0;
  t.session.record.ansiGraphics = ansi;
  t.session.record.ansiDetected = ansi;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzzing::CatchingProgramExit([&] { display::WriteText(t.session, text, options); });
  return 0;
}
