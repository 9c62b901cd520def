/*
 * Checks the monitor protocol at two levels, the byte stream and the payloads inside its messages.
 * The stream tests hand bytes to a MonitorMessageReader with Append and then ask Next, which must
 * tell a whole message from one still arriving and from a stream that can't be read on. The
 * payload tests send keys, a node's status and screen changes through their own functions, then
 * damage the bytes and expect a refusal.
 */
#include "platform/monitor/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/monitor/screen_changes.h"

namespace {

using platform::MonitorMessage;
using platform::MonitorMessageReader;

// Writes the length low byte first and does not check it against the rest, so a case can announce
// more than it carries: 10 becomes 0A 00 00 00.
std::string WithLength(uint32_t length, std::string rest) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((length >> shift) & 0xFF);
  return out + rest;
}

struct StreamCase {
  const char* name;
  std::string bytes;
  MonitorMessageReader::Result result;
  const char* error;
};

TEST(MonitorMessageReaderTest, TellsWholeTruncatedAndBadStreamsApart) {
  // The length counts the version and type bytes, so 1 is too short. "truncated body" announces 10
  // bytes and brings 4, which means waiting; "unknown version" also announces 10 but must fail
  // with 2 present, so the version is judged before the body is whole. The garbage bytes FF FE FD
  // FC read as the length 0xFCFDFEFF, far over the limit.
  const std::vector<StreamCase> cases = {
      {"whole", platform::EncodeMonitorMessage(MonitorMessage::kKeys, "ab"),
       MonitorMessageReader::Result::kMessage, ""},
      {"truncated length", std::string("\x05\x00", 2), MonitorMessageReader::Result::kNeedMore, ""},
      {"truncated body",
       WithLength(10,
                  std::string(1, static_cast<char>(platform::kMonitorProtocolVersion)) + "\x02xy"),
       MonitorMessageReader::Result::kNeedMore, ""},
      {"too short", WithLength(1, "\x01"), MonitorMessageReader::Result::kError, "malformed"},
      {"oversized", WithLength(64 * 1024 + 1, ""), MonitorMessageReader::Result::kError,
       "over the limit"},
      {"unknown version", WithLength(10, "\x07\x02"), MonitorMessageReader::Result::kError,
       "unsupported protocol version 7"},
      {"garbage", "\xff\xfe\xfd\xfc garbage", MonitorMessageReader::Result::kError,
       "over the limit"},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorMessageReader reader;
    reader.Append(c.bytes);
    platform::ReceivedMessage message;
    std::string error;
    EXPECT_EQ(reader.Next(message, error), c.result);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(MonitorMessageReaderTest, TheLimitItselfIsTakenAndMessagesArriveInPieces) {
  // Two bytes are left for the version and type, so the announced length is exactly 65536; the
  // oversized case above is one more.
  const std::string body(64 * 1024 - 2, 'k');
  const std::string bytes = platform::EncodeMonitorMessage(MonitorMessage::kNotice, body) +
                            platform::EncodeMonitorMessage(MonitorMessage::kBell);
  MonitorMessageReader reader;
  platform::ReceivedMessage message;
  std::string error;
  // The pieces ignore message borders: the last one, from offset 65000, holds the end of the first
  // message and the whole second one.
  for (size_t at = 0; at < bytes.size(); at += 1000) reader.Append(bytes.substr(at, 1000));
  ASSERT_EQ(reader.Next(message, error), MonitorMessageReader::Result::kMessage) << error;
  EXPECT_EQ(message.type, MonitorMessage::kNotice);
  EXPECT_EQ(message.payload, body);
  ASSERT_EQ(reader.Next(message, error), MonitorMessageReader::Result::kMessage);
  EXPECT_EQ(message.type, MonitorMessage::kBell);
  EXPECT_EQ(reader.Next(message, error), MonitorMessageReader::Result::kNeedMore);
}

TEST(MonitorPayloadTest, KeysNodeStatusAndScreenChangesRefuseWhatIsMalformed) {
  std::vector<std::string> keys;
  // A NUL starts a two-byte key, so four bytes give three keys, and a NUL at the end lacks its
  // second byte. The explicit lengths keep the literals from ending at the NUL.
  EXPECT_TRUE(platform::SplitKeys(std::string("a\0H\r", 4), keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", std::string("\0H", 2), "\r"}));
  EXPECT_FALSE(platform::SplitKeys(std::string("a\0", 2), keys));
  EXPECT_FALSE(platform::SplitKeys("", keys));

  platform::NodeStatus status{3,
                              4711,
                              "Jane Caller",
                              "DOOR32.SYS",
                              45,
                              12,
                              true,
                              2,
                              754,
                              platform::NodeActivity::kScreenFile,
                              "HELP.DAT"};
  const std::string encoded = platform::EncodeNodeStatus(status);
  platform::NodeStatus back;
  ASSERT_TRUE(platform::DecodeNodeStatus(encoded, back));
  EXPECT_EQ(back.userName, "Jane Caller");
  EXPECT_EQ(back.dropFile, "DOOR32.SYS");
  EXPECT_EQ(back.node, 3);
  EXPECT_EQ(back.watchers, 2);
  EXPECT_EQ(back.onlineSeconds, 754);
  EXPECT_EQ(back.activity, platform::NodeActivity::kScreenFile);
  EXPECT_EQ(back.activityDetail, "HELP.DAT");
  // The decoder must use up the payload exactly: one byte less or one byte more is refused.
  EXPECT_FALSE(platform::DecodeNodeStatus(encoded.substr(0, encoded.size() - 1), back));
  EXPECT_FALSE(platform::DecodeNodeStatus(encoded + "x", back));
  // An activity this monitor does not know.
  std::string unknownActivity = encoded;
  // Counted from the end: 8 bytes of "HELP.DAT", the 2 bytes in front of them, then the activity
  // byte. A detail text of another length needs another index here.
  unknownActivity[encoded.size() - 2 - 8 - 1] = 9;
  EXPECT_FALSE(platform::DecodeNodeStatus(unknownActivity, back));

  platform::ScreenFrame before;
  platform::ScreenFrame after;
  after.At(24, 80) = {'Z', 0x70};
  after.At(1, 1) = {'A', 0x1F};
  after.cursorRow = 5;
  const std::string changes = platform::EncodeScreenChanges(&before, after);
  // With the layout used by the bad payloads below, 3 cursor bytes and two runs of one cell take 3
  // + 2 * (4 + 2) = 15 bytes, while 2000 whole cells take over 4000.
  EXPECT_LT(changes.size(), 30u) << "only the changed cells";
  platform::ScreenFrame applied = before;
  ASSERT_TRUE(platform::ApplyScreenChanges(changes, applied));
  EXPECT_EQ(applied, after);
  platform::ScreenFrame whole;
  ASSERT_TRUE(platform::ApplyScreenChanges(platform::EncodeScreenChanges(nullptr, after), whole));
  EXPECT_EQ(whole, after);

  struct Bad {
    const char* name;
    std::string payload;
  };
  // A payload is 3 cursor bytes, then runs of a two-byte start, a two-byte count and two bytes per
  // cell, low byte first. "cursor off screen" asks for row 26; "run past the end" starts at 0x07CF
  // = 1999 and wants 2 cells of a 2000-cell screen. The literals are split before "A" because A is
  // a hex digit and would join the escape.
  const std::vector<Bad> bad = {
      {"short cursor", std::string("\x01\x01", 2)},
      {"cursor off screen", std::string("\x1a\x01\x01", 3)},
      {"run past the end", std::string("\x01\x01\x01\xcf\x07\x02\x00"
                                       "AAAA",
                                       11)},
      {"empty run", std::string("\x01\x01\x01\x00\x00\x00\x00", 7)},
      {"short cells", std::string("\x01\x01\x01\x00\x00\x02\x00"
                                  "A",
                                  8)},
  };
  for (const Bad& c : bad) {
    platform::ScreenFrame frame;
    EXPECT_FALSE(platform::ApplyScreenChanges(c.payload, frame)) << c.name;
  }
}

}  // namespace
