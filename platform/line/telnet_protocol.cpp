#include "platform/line/telnet_protocol.h"

#include <libtelnet.h>

#include <cstring>
#include <new>

namespace platform {

namespace {

constexpr uint8_t kIac = TELNET_IAC;
constexpr size_t kLongestTerminalType = 40;

// What the door agrees to: "us" is the door's side, "him" the client's.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

// What a BBS's telnet server offers as the call begins: the door echoes and needs no
// go-ahead (character mode), and would like the window size and terminal type.
struct Offer {
  uint8_t command;
  uint8_t option;
};
constexpr Offer kOffers[] = {
    {TELNET_WILL, TELNET_TELOPT_ECHO}, {TELNET_WILL, TELNET_TELOPT_SGA},
    {TELNET_DO, TELNET_TELOPT_SGA},    {TELNET_DO, TELNET_TELOPT_NAWS},
    {TELNET_DO, TELNET_TELOPT_TTYPE},
};

bool IsNegotiation(uint8_t command) {
  return command == TELNET_WILL || command == TELNET_WONT || command == TELNET_DO ||
         command == TELNET_DONT;
}

}  // namespace

TelnetProtocol::TelnetProtocol() : telnet_(telnet_init(kOptions, &OnEvent, 0, this)) {
  if (telnet_ == nullptr) throw std::bad_alloc();
  for (const Offer& offer : kOffers) telnet_negotiate(telnet_, offer.command, offer.option);
}

TelnetProtocol::~TelnetProtocol() {
  telnet_free(telnet_);
}

void TelnetProtocol::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self) {
  static_cast<TelnetProtocol*>(self)->Handle(*event);
}

void TelnetProtocol::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_SEND:
      outgoing_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_WILL:
      clientSide_[event.neg.telopt] = true;
      // The client agreed to tell its terminal type: ask for it.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      clientSide_[event.neg.telopt] = false;
      break;
    case TELNET_EV_DO:
      doorSide_[event.neg.telopt] = true;
      break;
    case TELNET_EV_DONT:
      doorSide_[event.neg.telopt] = false;
      break;
    case TELNET_EV_COMPRESS:
      compressionStarted_ = true;
      break;
    default:
      // Warnings and errors of a peer that breaks the rules: nothing for the door.
      break;
  }
}

void TelnetProtocol::DataByte(char byte) {
  // NVT line ends: CR NUL and CR LF are one CR.
  if (crSeen_ && (byte == '\0' || byte == '\n')) {
    crSeen_ = false;
    return;
  }
  crSeen_ = byte == '\r';
  *data_ += byte;
}

// The byte after an IAC outside a sub-negotiation.
void TelnetProtocol::AfterIac(uint8_t command) {
  if (command == kIac) {
    frame_ = Frame::Data;
    DataByte(static_cast<char>(kIac));
  } else if (IsNegotiation(command)) {
    command_ = command;
    frame_ = Frame::Negotiation;
  } else if (command == TELNET_SB) {
    frame_ = Frame::SbOption;
  } else {
    // NOP, GA, AYT, a stray SE and the rest: nothing for the door.
    frame_ = Frame::Data;
  }
}

void TelnetProtocol::Negotiate(uint8_t command, uint8_t option) {
  frame_ = Frame::Data;
  if (negotiationsReceived_[option] == kNegotiationBudget) return;
  ++negotiationsReceived_[option];
  const char whole[] = {static_cast<char>(kIac), static_cast<char>(command),
                        static_cast<char>(option)};
  telnet_recv(telnet_, whole, sizeof whole);
}

void TelnetProtocol::SubnegotiationByte(char byte) {
  frame_ = Frame::Sb;
  if (subnegotiation_.size() == kSubnegotiationLimit) {
    subnegotiationTooLong_ = true;
    return;
  }
  subnegotiation_ += byte;
}

void TelnetProtocol::EndSubnegotiation() {
  frame_ = Frame::Data;
  const std::string content = std::move(subnegotiation_);
  subnegotiation_.clear();
  if (subnegotiationTooLong_) return;
  if (subnegotiationOption_ == TELNET_TELOPT_NAWS && content.size() == 4) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(content[i]); };
    windowColumns_ = byte(0) * 256 + byte(1);
    windowRows_ = byte(2) * 256 + byte(3);
  } else if (subnegotiationOption_ == TELNET_TELOPT_TTYPE && !content.empty() &&
             content[0] == static_cast<char>(TELNET_TTYPE_IS)) {
    std::string name;
    for (char c : std::string_view(content).substr(1, kLongestTerminalType)) {
      if (c > ' ' && c < 0x7F) name += c;
    }
    terminalType_ = name;
  }
}

void TelnetProtocol::Receive(std::string_view wire, std::string& data) {
  data_ = &data;
  for (char byte : wire) {
    const auto b = static_cast<uint8_t>(byte);
    switch (frame_) {
      case Frame::Data:
        if (b == kIac) {
          frame_ = Frame::Iac;
        } else {
          DataByte(byte);
        }
        break;
      case Frame::Iac:
        AfterIac(b);
        break;
      case Frame::Negotiation:
        Negotiate(command_, b);
        break;
      case Frame::SbOption:
        subnegotiationOption_ = b;
        subnegotiation_.clear();
        subnegotiationTooLong_ = false;
        frame_ = Frame::Sb;
        break;
      case Frame::Sb:
        if (b == kIac) {
          frame_ = Frame::SbIac;
        } else {
          SubnegotiationByte(byte);
        }
        break;
      case Frame::SbIac:
        if (b == kIac) {
          SubnegotiationByte(byte);
        } else if (b == TELNET_SE) {
          EndSubnegotiation();
        } else {
          // A broken sub-negotiation: dropped unread. A command that ends it is taken as
          // one, but IAC SB here is no new sub-negotiation.
          subnegotiation_.clear();
          frame_ = Frame::Data;
          if (b != TELNET_SB) AfterIac(b);
        }
        break;
    }
  }
  data_ = nullptr;
}

// The door never starts compressing its output, so data on the wire is the data with every
// 255 doubled (what telnet_send does), done here a run at a time.
void TelnetProtocol::Send(std::string_view data, std::string& wire) {
  wire += outgoing_;
  outgoing_.clear();
  while (!data.empty()) {
    const void* found = std::memchr(data.data(), kIac, data.size());
    const size_t run = found == nullptr
                           ? data.size()
                           : static_cast<size_t>(static_cast<const char*>(found) - data.data()) + 1;
    wire.append(data.data(), run);
    if (found != nullptr) wire += static_cast<char>(kIac);
    data.remove_prefix(run);
  }
}

}  // namespace platform
