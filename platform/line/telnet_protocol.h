#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace platform {

// The telnet protocol on the caller's line. At the start the door offers what a BBS's own
// telnet server offers (WILL ECHO, WILL SGA, DO SGA, DO NAWS, DO TTYPE), which puts a client
// that was never negotiated into character mode; negotiation follows RFC 1143 (libtelnet's
// option states), so an option the BBS agreed before the door started causes no second
// answer. The door agrees to ECHO and SUPPRESS-GO-AHEAD on its side, SUPPRESS-GO-AHEAD, NAWS
// and TERMINAL-TYPE on the client's, BINARY both ways, and refuses the rest.
//
// The framing is followed here, byte by byte, by the protocol's own states: data (IAC IAC is
// 255; CR NUL and CR LF are one CR), commands (dropped), negotiations and sub-negotiations.
// Only whole negotiations reach libtelnet, so no sub-negotiation can start an option the
// door never agreed to (compression above all). Of the sub-negotiations, the door reads the
// window size and the terminal type (up to the limit) and drops the rest; inside one, IAC
// followed by anything but IAC or SE ends it unread (IAC SB there starts nothing). A client that
// keeps negotiating one option gets no answer past a budget, so a peer that answers every answer
// cannot keep the door in a loop.
class TelnetProtocol {
 public:
  // Longest sub-negotiation kept; a longer one (or one without its end) is dropped.
  static constexpr size_t kSubnegotiationLimit = 4096;
  // Negotiations of one option the door answers in a call.
  static constexpr int kNegotiationBudget = 32;

  TelnetProtocol();
  ~TelnetProtocol();
  TelnetProtocol(const TelnetProtocol&) = delete;
  TelnetProtocol& operator=(const TelnetProtocol&) = delete;

  // Takes bytes as they came from the client; appends the data among them to `data`.
  void Receive(std::string_view wire, std::string& data);
  // Appends `data` in its wire form (every 255 doubled) to `wire`, after any answers to the
  // client still waiting to go out (the door's offers first of all).
  void Send(std::string_view data, std::string& wire);
  // True when answers to the client wait to go out (Send with no data sends them).
  bool HasReplies() const { return !outgoing_.empty(); }

  // What the client reported: its window (0 until it tells) and its terminal type.
  int WindowColumns() const { return windowColumns_; }
  int WindowRows() const { return windowRows_; }
  const std::string& TerminalType() const { return terminalType_; }

  // Whether an option is on: on the door's side (`doorSide`) or on the client's.
  bool IsActive(uint8_t option, bool doorSide) const {
    return (doorSide ? doorSide_ : clientSide_)[option];
  }
  // Whether libtelnet ever began to inflate the stream (it must not).
  bool CompressionStarted() const { return compressionStarted_; }

 private:
  enum class Frame { Data, Iac, Negotiation, SbOption, Sb, SbIac };

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(const telnet_event_t& event);
  void DataByte(char byte);
  void AfterIac(uint8_t command);
  void Negotiate(uint8_t command, uint8_t option);
  void SubnegotiationByte(char byte);
  void EndSubnegotiation();

  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;  // while Receive runs
  std::string outgoing_;
  bool crSeen_ = false;
  Frame frame_ = Frame::Data;
  uint8_t command_ = 0;  // the negotiation whose option comes next
  uint8_t subnegotiationOption_ = 0;
  std::string subnegotiation_;
  bool subnegotiationTooLong_ = false;
  std::array<int, 256> negotiationsReceived_{};
  std::array<bool, 256> doorSide_{};
  std::array<bool, 256> clientSide_{};
  bool compressionStarted_ = false;
  int windowColumns_ = 0;
  int windowRows_ = 0;
  std::string terminalType_;
};

}  // namespace platform
