#include "platform/line/telnet_protocol.h"

#include <libtelnet.h>

#include <new>

namespace platform {

namespace {

constexpr unsigned char kIac = TELNET_IAC;
constexpr size_t kLongestTerminalType = 40;
constexpr unsigned char kCompress = 85;  // the first version of COMPRESS2

// What the door agrees to: "us" is the door's side, "him" the client's.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

bool IsNegotiation(unsigned char command) {
  return command == TELNET_WILL || command == TELNET_WONT || command == TELNET_DO ||
         command == TELNET_DONT;
}

}  // namespace

TelnetProtocol::TelnetProtocol() : telnet_(telnet_init(kOptions, &OnEvent, 0, this)) {
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetProtocol::~TelnetProtocol() {
  telnet_free(telnet_);
}

void TelnetProtocol::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self) {
  static_cast<TelnetProtocol*>(self)->Handle(*event);
}

void TelnetProtocol::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      TakeData(std::string_view(event.data.buffer, event.data.size));
      break;
    case TELNET_EV_SEND:
      outgoing_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_WILL:
      // The client agreed to tell its terminal type: ask for it.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (!ignoreSubnegotiation_) {
        TakeSubnegotiation(event.sub.telopt, std::string_view(event.sub.buffer, event.sub.size));
      }
      break;
    default:
      // Other commands (NOP, AYT, GA, ...), warnings and errors: nothing for the door.
      break;
  }
}

void TelnetProtocol::TakeData(std::string_view bytes) {
  if (data_ == nullptr) return;
  for (char byte : bytes) {
    // NVT line ends: CR NUL and CR LF are one CR.
    if (crSeen_ && (byte == '\0' || byte == '\n')) {
      crSeen_ = false;
      continue;
    }
    crSeen_ = byte == '\r';
    *data_ += byte;
  }
}

void TelnetProtocol::TakeSubnegotiation(unsigned char option, std::string_view content) {
  if (option == TELNET_TELOPT_NAWS && content.size() == 4) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(content[i]); };
    windowColumns_ = byte(0) * 256 + byte(1);
    windowRows_ = byte(2) * 256 + byte(3);
  } else if (option == TELNET_TELOPT_TTYPE && !content.empty() &&
             content[0] == static_cast<char>(TELNET_TTYPE_IS)) {
    std::string name;
    for (char c : content.substr(1, kLongestTerminalType)) {
      if (c > ' ' && c < 0x7F) name += c;
    }
    terminalType_ = name;
  }
}

void TelnetProtocol::Feed(std::string& pending) {
  if (!pending.empty()) telnet_recv(telnet_, pending.data(), pending.size());
  pending.clear();
}

void TelnetProtocol::AfterIac(unsigned char command) {
  if (IsNegotiation(command)) {
    frame_ = Frame::Option;
  } else if (command == TELNET_SB) {
    frame_ = Frame::SbOption;
  } else {
    frame_ = Frame::Data;
  }
}

// One byte of a sub-negotiation's content (`bytes` is its wire form: 1 byte, or IAC IAC).
void TelnetProtocol::SubnegotiationByte(std::string& pending, std::string_view bytes) {
  frame_ = Frame::Sb;
  if (dropping_) return;
  if (subnegotiationLength_ == kSubnegotiationLimit) {
    // Too long: libtelnet is told it ended here and its content is ignored; the rest of it
    // is dropped up to its real end, so libtelnet's buffer never grows past the limit.
    pending += static_cast<char>(kIac);
    pending += static_cast<char>(TELNET_SE);
    ignoreSubnegotiation_ = true;
    Feed(pending);
    ignoreSubnegotiation_ = false;
    dropping_ = true;
    return;
  }
  ++subnegotiationLength_;
  pending += bytes;
}

void TelnetProtocol::Receive(std::string_view wire, std::string& data) {
  data_ = &data;
  // libtelnet does the protocol; this only follows the framing far enough to bound the
  // length of a sub-negotiation.
  std::string pending;
  for (char byte : wire) {
    const auto b = static_cast<unsigned char>(byte);
    switch (frame_) {
      case Frame::Data:
        if (b == kIac) {
          frame_ = Frame::Iac;  // held until the next byte says what it is
        } else {
          pending += byte;
        }
        break;
      case Frame::Iac:
        if (b == TELNET_SB) {
          frame_ = Frame::SbOption;  // held until its option is known
        } else {
          AfterIac(b);
          pending += static_cast<char>(kIac);
          pending += byte;
        }
        break;
      case Frame::Option:
        frame_ = Frame::Data;
        pending += byte;
        break;
      case Frame::SbOption:
        frame_ = Frame::Sb;
        subnegotiationLength_ = 0;
        // Compression was never agreed: libtelnet would start inflating the stream on it.
        dropping_ = b == kCompress || b == TELNET_TELOPT_COMPRESS2;
        if (!dropping_) {
          pending += static_cast<char>(kIac);
          pending += static_cast<char>(TELNET_SB);
          pending += byte;
        }
        break;
      case Frame::Sb:
        if (b == kIac) {
          frame_ = Frame::SbIac;  // held until the next byte says what it is
        } else {
          SubnegotiationByte(pending, std::string_view(&byte, 1));
        }
        break;
      case Frame::SbIac:
        if (b == kIac) {
          SubnegotiationByte(pending, "\xff\xff");
        } else {
          // IAC SE ends it; any other command ends it too (libtelnet then takes the command).
          const bool wasDropping = dropping_;
          dropping_ = false;
          if (b == TELNET_SE) {
            frame_ = Frame::Data;
            if (wasDropping) break;
          } else {
            AfterIac(b);
          }
          pending += static_cast<char>(kIac);
          pending += byte;
        }
        break;
    }
  }
  Feed(pending);
  data_ = nullptr;
}

void TelnetProtocol::Send(std::string_view data, std::string& wire) {
  if (!data.empty()) telnet_send(telnet_, data.data(), data.size());
  wire += outgoing_;
  outgoing_.clear();
}

}  // namespace platform
