// The telnet input of the caller's line. The first byte chooses the mode: even builds a stream
// from the rest, mixing the caller's data with negotiations, sub-negotiations (some longer
// than the limit, some nested in others or broken off by a command), other commands and
// stray bytes after IAC, cut into reads at random places; odd feeds the rest as raw bytes,
// cut in two. Either way the data that comes out must be exactly the data bytes of the
// stream as a plain model of the protocol reads them, no option the door refuses may ever be
// on, and libtelnet must never start to inflate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/telnet_protocol.h"

namespace {

constexpr char kIac = '\xff';
constexpr uint8_t kSe = 0xF0;
constexpr uint8_t kSb = 0xFA;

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

// The data of a telnet stream: outside a sub-negotiation IAC IAC is 255, IAC and a
// negotiation take one more byte, IAC SB opens a sub-negotiation (its option byte next), any
// other IAC pair is a command; inside one, IAC IAC is content, IAC SE ends it, and IAC with
// anything else breaks it off (a command is then taken as one, IAC SB opens nothing). CR NUL
// and CR LF are one CR.
std::string ModelData(std::string_view wire) {
  enum { Data, Iac, Option, SbOption, Sb, SbIac } state = Data;
  std::string data;
  bool cr = false;
  auto emit = [&](char byte) {
    if (cr && (byte == '\0' || byte == '\n')) {
      cr = false;
      return;
    }
    cr = byte == '\r';
    data += byte;
  };
  auto afterIac = [&](uint8_t b) {
    if (b == 0xFF) {
      emit(kIac);
      state = Data;
    } else if (b >= 0xFB) {
      state = Option;
    } else if (b == kSb) {
      state = SbOption;
    } else {
      state = Data;
    }
  };
  for (char byte : wire) {
    const auto b = static_cast<uint8_t>(byte);
    switch (state) {
      case Data:
        if (b == 0xFF) {
          state = Iac;
        } else {
          emit(byte);
        }
        break;
      case Iac:
        afterIac(b);
        break;
      case Option:
        state = Data;
        break;
      case SbOption:
        state = Sb;
        break;
      case Sb:
        if (b == 0xFF) state = SbIac;
        break;
      case SbIac:
        if (b == 0xFF) {
          state = Sb;
        } else if (b == kSe || b == kSb) {
          state = Data;
        } else {
          afterIac(b);
        }
        break;
    }
  }
  return data;
}

// Options the door may have on, on its side and on the client's.
bool Allowed(int option, bool doorSide) {
  if (option == 0 || option == 3) return true;  // BINARY, SUPPRESS-GO-AHEAD
  if (doorSide) return option == 1;             // ECHO
  return option == 24 || option == 31;          // TERMINAL-TYPE, NAWS
}

void CheckOptions(const platform::TelnetProtocol& telnet) {
  Check(!telnet.CompressionStarted());
  for (int option = 0; option < 256; ++option) {
    for (bool doorSide : {true, false}) {
      if (!Allowed(option, doorSide)) {
        Check(!telnet.IsActive(static_cast<uint8_t>(option), doorSide));
      }
    }
  }
}

void EscapedInto(std::string& wire, char byte) {
  wire += byte;
  if (byte == kIac) wire += kIac;
}

// A sub-negotiation's option: mostly the ones that matter (NAWS, TTYPE, COMPRESS, COMPRESS2).
char SubnegotiationOption(Bytes& in) {
  static constexpr char kOptions[] = {31, 24, 85, 86};
  const uint8_t pick = in.Next();
  return pick < 128 ? kOptions[pick % 4] : static_cast<char>(pick);
}

void BuiltStream(Bytes& in) {
  std::string wire;
  std::string expected;  // the data put in, while the stream stays well formed
  bool wellFormed = true;
  std::vector<size_t> cuts;
  while (!in.Empty()) {
    switch (in.Next() % 8) {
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
        wire += static_cast<char>(kSb);
        wire += SubnegotiationOption(in);
        const size_t length = static_cast<size_t>(in.Next()) * (in.Next() % 2 ? 40 : 1);
        for (size_t i = 0; i < length; ++i) EscapedInto(wire, static_cast<char>(in.Next()));
        wire += kIac;
        wire += static_cast<char>(kSe);
        break;
      }
      case 3:  // NOP, data mark, break, interrupt, abort output, AYT, EC, EL, GA
        wire += kIac;
        wire += static_cast<char>(0xF1 + in.Next() % 9);
        break;
      case 4: {  // a sub-negotiation opened inside another, or broken off by a command
        wire += kIac;
        wire += static_cast<char>(kSb);
        wire += SubnegotiationOption(in);
        const int count = in.Next() % 4;
        for (int i = 0; i < count; ++i) wire += static_cast<char>(in.Next() & 0x7F);
        wire += kIac;
        wire += static_cast<char>(in.Next() % 2 ? kSb : 0xF1 + in.Next() % 14);
        wellFormed = false;
        break;
      }
      case 5:  // a bare SE, or a lone IAC whose next byte comes from what follows
        wire += kIac;
        if (in.Next() % 2) wire += static_cast<char>(kSe);
        wellFormed = false;
        break;
      case 6: {  // raw bytes as they come
        const int count = in.Next() % 8;
        for (int i = 0; i < count; ++i) wire += static_cast<char>(in.Next());
        wellFormed = false;
        break;
      }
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
    CheckOptions(telnet);
    std::string replies;
    telnet.Send({}, replies);
  }
  Check(data == ModelData(wire));
  if (wellFormed) Check(data == expected);
}

void RawStream(const uint8_t* bytes, size_t size) {
  platform::TelnetProtocol telnet;
  std::string data;
  const std::string_view wire(reinterpret_cast<const char*>(bytes), size);
  telnet.Receive(wire.substr(0, size / 2), data);
  telnet.Receive(wire.substr(size / 2), data);
  CheckOptions(telnet);
  Check(data == ModelData(wire));
  // What goes back out is the data with every 255 doubled, after the answers.
  std::string replies;
  telnet.Send({}, replies);
  std::string out;
  telnet.Send(data, out);
  std::string doubled;
  for (char byte : data) {
    doubled += byte;
    if (byte == '\xff') doubled += byte;
  }
  Check(out == doubled);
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
