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

std::string CallerStream::Outgoing(std::string_view text) {
  std::string converted;
  if (charset_ == CallerCharset::Utf8) {
    converted = Cp437ToCallerUtf8(text);
    text = converted;
  }
  if (!telnet_) return std::string(text);
  std::string wire;
  telnet_->Send(text, wire);
  return wire;
}

}  // namespace platform
