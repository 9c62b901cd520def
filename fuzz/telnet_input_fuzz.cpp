// The telnet input of the caller's line: a stream built from the fuzzer's bytes mixes the
// caller's data with negotiations, sub-negotiations (some longer than the limit) and other
// commands, cut into reads at random places. Only the data may come out, and all of it.
// The first byte chooses the mode: even builds such a stream, odd feeds the rest as raw
// bytes, which must not make more data than came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/line/telnet_protocol.h"

namespace {

constexpr char kIac = '\xff';

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void EscapedInto(std::string& wire, char byte) {
  wire += byte;
  if (byte == kIac) wire += kIac;
}

void BuiltStream(Bytes& in) {
  std::string wire;
  std::string expected;
  std::vector<size_t> cuts;
  while (!in.Empty()) {
    switch (in.Next() % 5) {
      case 0: {  // the caller's keys, as a client sends them
        const int count = in.Next() % 16;
        for (int i = 0; i < count; ++i) {
          const char byte = static_cast<char>(in.Next());
          expected += byte;
          EscapedInto(wire, byte);
          if (byte == '\r') wire += '\0';
        }
        break;
      }
      case 1:  // WILL, WONT, DO or DONT of any option
        wire += kIac;
        wire += static_cast<char>(0xFB + in.Next() % 4);
        wire += static_cast<char>(in.Next());
        break;
      case 2: {  // a sub-negotiation, now and then longer than the door keeps
        wire += kIac;
        wire += '\xfa';
        wire += static_cast<char>(in.Next());
        const size_t length = static_cast<size_t>(in.Next()) * (in.Next() % 2 ? 40 : 1);
        for (size_t i = 0; i < length; ++i) EscapedInto(wire, static_cast<char>(in.Next()));
        wire += kIac;
        wire += '\xf0';
        break;
      }
      case 3:  // NOP, data mark, break, interrupt, abort output, AYT, EC, EL, GA
        wire += kIac;
        wire += static_cast<char>(0xF1 + in.Next() % 9);
        break;
      default:
        cuts.push_back(wire.size());
        break;
    }
  }
  cuts.push_back(wire.size());

  platform::TelnetProtocol telnet;
  std::string data;
  size_t from = 0;
  for (size_t cut : cuts) {
    telnet.Receive(std::string_view(wire).substr(from, cut - from), data);
    from = cut;
  }
  // A data CR that ended a read may still wait for its NUL: it is out already.
  Check(data == expected);
}

void RawStream(const uint8_t* bytes, size_t size) {
  platform::TelnetProtocol telnet;
  std::string data;
  const std::string_view wire(reinterpret_cast<const char*>(bytes), size);
  telnet.Receive(wire.substr(0, size / 2), data);
  telnet.Receive(wire.substr(size / 2), data);
  Check(data.size() <= size);
  std::string out;
  telnet.Send(data, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    Bytes in(data + 1, size - 1);
    BuiltStream(in);
  } else {
    RawStream(data + 1, size - 1);
  }
  return 0;
}
