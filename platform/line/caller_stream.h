#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/line/caller_charset.h"
#include "platform/line/telnet_protocol.h"

namespace platform {

// What lies between the kit's bytes and the bytes on the wire: the telnet protocol when the
// line carries a telnet stream, and the caller's character set. Plain CP437 passes as it is.
class CallerStream {
 public:
  // A change of either drops the state kept so far; the same settings keep it (the line is
  // closed and opened again while the caller is idle, on the same connection).
  void Configure(bool telnet, CallerCharset charset);

  // Bytes from the wire; the caller's keys (CP437) are appended to `keys`.
  void Incoming(std::string_view wire, std::string& keys);
  // Appends the kit's CP437 text as it goes on the wire to `wire`, after any telnet answers
  // still waiting.
  void Outgoing(std::string_view text, std::string& wire);
  // True when telnet answers wait to go out (Outgoing of nothing sends them).
  bool HasReplies() const { return telnet_ && telnet_->HasReplies(); }

  // The telnet client's report, when the line speaks telnet.
  const TelnetProtocol* Telnet() const { return telnet_.get(); }

 private:
  bool configured_ = false;
  CallerCharset charset_ = CallerCharset::Cp437;
  std::unique_ptr<TelnetProtocol> telnet_;
  Utf8InputDecoder decoder_;
};

}  // namespace platform
