#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace platform {

// The telnet protocol on the caller's line, on libtelnet. The door only answers: it agrees
// to ECHO and SUPPRESS-GO-AHEAD on its side, BINARY both ways, the client's NAWS and
// TERMINAL-TYPE, and refuses the rest; what the BBS agreed before the door started is not
// asked again. Commands, negotiations and sub-negotiations never reach the door as data;
// IAC IAC is the byte 255; CR NUL and CR LF are one CR. A sub-negotiation longer than the
// limit, or one for stream compression (never agreed), is dropped before libtelnet sees it.
class TelnetProtocol {
 public:
  // Longest sub-negotiation kept; a longer one (or one without its end) is dropped.
  static constexpr size_t kSubnegotiationLimit = 4096;

  TelnetProtocol();
  ~TelnetProtocol();
  TelnetProtocol(const TelnetProtocol&) = delete;
  TelnetProtocol& operator=(const TelnetProtocol&) = delete;

  // Takes bytes as they came from the client; appends the data among them to `data`.
  void Receive(std::string_view wire, std::string& data);
  // Appends `data` in its wire form (every 255 doubled) to `wire`, after any answers to the
  // client still waiting to go out.
  void Send(std::string_view data, std::string& wire);
  // True when answers to the client wait to go out (Send with no data sends them).
  bool HasReplies() const { return !outgoing_.empty(); }

  // What the client reported: its window (0 until it tells) and its terminal type.
  int WindowColumns() const { return windowColumns_; }
  int WindowRows() const { return windowRows_; }
  const std::string& TerminalType() const { return terminalType_; }

 private:
  // Where a sub-negotiation stands in the stream, to bound its length.
  enum class Frame { Data, Iac, Option, SbOption, Sb, SbIac };

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(const telnet_event_t& event);
  void TakeData(std::string_view bytes);
  void TakeSubnegotiation(unsigned char option, std::string_view content);
  void Feed(std::string& pending);
  void AfterIac(unsigned char command);
  void SubnegotiationByte(std::string& pending, std::string_view bytes);

  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;  // while Receive runs
  std::string outgoing_;
  bool crSeen_ = false;
  Frame frame_ = Frame::Data;
  size_t subnegotiationLength_ = 0;
  bool dropping_ = false;
  bool ignoreSubnegotiation_ = false;
  int windowColumns_ = 0;
  int windowRows_ = 0;
  std::string terminalType_;
};

}  // namespace platform
