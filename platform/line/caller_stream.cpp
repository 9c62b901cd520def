/*
 * Incoming bytes pass through telnet before UTF-8 decoding, so a telnet command between two bytes
 * of one character does not break it; both directions append to the buffer they are given.
 */
#include "platform/line/caller_stream.h"

namespace platform {

void CallerStream::Configure(bool telnet, CallerCharset charset) {
  if (configured_ && charset == charset_ && telnet == (telnet_ != nullptr)) return;
  configured_ = true;
  charset_ = charset;
  telnet_ = telnet ? std::make_unique<TelnetProtocol>() : nullptr;
  decoder_ = Utf8InputDecoder();
}

void CallerStream::Incoming(std::string_view wire, std::string& keys) {
  if (!telnet_ && charset_ == CallerCharset::Cp437) {
    keys.append(wire);
    return;
  }
  // Declared outside the telnet block because `text` still views it when the keys are decoded.
  std::string data;
  std::string_view text = wire;
  if (telnet_) {
    telnet_->Receive(wire, data);
    text = data;
  }
  if (charset_ == CallerCharset::Utf8) {
    decoder_.Decode(text, keys);
  } else {
    keys.append(text);
  }
}

void CallerStream::Outgoing(std::string_view text, std::string& wire) {
  // Waiting answers go first here, since the UTF-8 branch fills `wire` without calling Send again.
  if (telnet_) telnet_->Send({}, wire);
  if (charset_ == CallerCharset::Utf8) {
    // UTF-8 never holds the byte 255, so there is no IAC to double.
    AppendCallerUtf8(wire, text);
  } else if (telnet_) {
    telnet_->Send(text, wire);
  } else {
    wire.append(text);
  }
}

}  // namespace platform
