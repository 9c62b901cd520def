/*
 * Checks how nodes are shown to the sysop in three forms: a text listing, JSON and a drawn screen
 * frame. The same five nodes feed all three, with caller names holding control bytes, CP437 bytes,
 * UTF-8 and more letters than a column takes, plus a door that gave no answer. The two printed
 * forms must turn such bytes into UTF-8 glyphs, while the frame keeps the raw bytes, one per cell.
 * The expected values depend on the order of the nodes and on the fixed times each answered one
 * carries.
 */
#include "monitor/node_listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "monitor/overview_table.h"
#include "tests/support/json_value.h"

namespace {

using platform::NodeActivity;

// Columns as a terminal shows them: one per UTF-8 character.
size_t DisplayColumn(const std::string& line, size_t byteOffset) {
  size_t columns = 0;
  // The second bound also covers a failed find: npos then counts the whole line instead of reading
  // past its end.
  for (size_t i = 0; i < byteOffset && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

monitor::ListedNode Answered(int node, int pid, std::string name, std::string dropFile,
                             NodeActivity activity = NodeActivity::kMenu, std::string detail = {}) {
  monitor::ListedNode listed;
  listed.socket = {"/tmp/x/node" + std::to_string(node) + ".sock", node, pid};
  listed.answered = true;
  listed.status.node = node;
  listed.status.pid = pid;
  listed.status.userName = std::move(name);
  listed.status.dropFile = std::move(dropFile);
  listed.status.minutesLeft = 45;
  listed.status.idleSeconds = 75;
  // 3725 seconds is 1 hour, 2 minutes and 5 seconds, which the text listing must show as 1:02:05
  // and the JSON as the plain number.
  listed.status.onlineSeconds = 3725;
  listed.status.activity = activity;
  listed.status.activityDetail = std::move(detail);
  return listed;
}

// A name that would retitle and clear the sysop's terminal, a CP437 one, a UTF-8 one, a
// long one, and a door that did not answer.
std::vector<monitor::ListedNode> Nodes() {
  // Order matters: the tests find these by position, so node 1 is lines[1] in the text, nodes[0]
  // in the JSON and row 4 on the screen. Node 4 has an empty drop file, to be shown as "-".
  std::vector<monitor::ListedNode> nodes = {
      Answered(1, 101, "\x1b]2;OWNED\x07\x1b[2J", "DOOR32.SYS", NodeActivity::kScreenFile,
               "HELP.DAT"),
      Answered(2, 102, "J\x81rgen \xcd\xb9", "DORINFOx.DEF", NodeActivity::kChat),
      Answered(3, 103, "Ren\xc3\xa9 Utf", "DOOR.SYS", NodeActivity::kShell),
      Answered(4, 104, "A Very Long Caller Name That Goes On And On", "", NodeActivity::kBatchFile),
  };
  // `answered` is left at its default, which the JSON test expects to come out false.
  monitor::ListedNode silent;
  silent.socket = {"/tmp/x/node5.sock", 5, 105};
  silent.problem = "the door did not answer within 2 seconds; it is running sh (pid 7)";
  nodes.push_back(silent);
  return nodes;
}

TEST(NodeListingTest, DoorTextsAreGlyphsAndTheColumnsStayInLine) {
  std::ostringstream out;
  monitor::PrintListing(Nodes(), "/tmp/x", out);
  const std::string listing = out.str();
  EXPECT_EQ(listing.find('\x1b'), std::string::npos) << listing;
  EXPECT_EQ(listing.find('\x07'), std::string::npos) << listing;
  EXPECT_NE(listing.find("\u2190]2;OWNED\u2022\u2190[2J"), std::string::npos) << listing;
  // The byte 0x81 cannot follow "J" in UTF-8, so the name has to be read as CP437. Then 0xCD 0xB9
  // are two box-drawing glyphs, although alone they would also form one valid UTF-8 character.
  EXPECT_NE(listing.find("J\u00fcrgen \u2550\u2563"), std::string::npos) << listing;
  EXPECT_NE(listing.find("DOOR32.SYS"), std::string::npos) << listing;
  EXPECT_NE(listing.find("screen file HELP.DAT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1:02:05"), std::string::npos) << "time online";
  EXPECT_NE(listing.find("running sh (pid 7)"), std::string::npos) << listing;

  std::vector<std::string> lines;
  std::istringstream split(listing);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  // One header and five nodes. This must stop the test on failure, since the loop below indexes
  // lines[1] to lines[4].
  ASSERT_EQ(lines.size(), 6u) << listing;
  // The drop-file column starts at the same place on every line of a door that answered.
  const size_t header = DisplayColumn(lines[0], lines[0].find("Drop file"));
  const std::vector<std::string> dropFiles = {"DOOR32.SYS", "DORINFOx.DEF", "DOOR.SYS", "-"};
  for (size_t i = 0; i < dropFiles.size(); ++i) {
    SCOPED_TRACE(lines[i + 1]);
    // The two leading spaces keep the search from matching inside a longer word; `at + 2` steps
    // over them to the column's first character.
    const size_t at = lines[i + 1].find("  " + dropFiles[i] + " ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(DisplayColumn(lines[i + 1], at + 2), header);
  }
}

TEST(NodeListingTest, TheJsonIsWellFormedWithTheTextsAsUtf8) {
  std::ostringstream out;
  monitor::PrintListingJson(Nodes(), "/tmp/x", out);
  const auto json = testsupport::ParseJson(out.str());
  ASSERT_TRUE(json.has_value()) << out.str();
  EXPECT_EQ((*json)["directory"].text, "/tmp/x");
  const auto& nodes = (*json)["nodes"].items;
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0]["caller"].text, "\u2190]2;OWNED\u2022\u2190[2J");
  EXPECT_EQ(nodes[0]["dropFile"].text, "DOOR32.SYS");
  EXPECT_EQ(nodes[0]["activity"].text, "screen file");
  EXPECT_EQ(nodes[0]["activityDetail"].text, "HELP.DAT");
  EXPECT_EQ(nodes[0]["onlineSeconds"].number, 3725);
  EXPECT_EQ(nodes[1]["caller"].text, "J\u00fcrgen \u2550\u2563");
  EXPECT_EQ(nodes[3]["caller"].text, "A Very Long Caller Name That Goes On And On");
  EXPECT_FALSE(nodes[4]["answered"].boolean);
  EXPECT_EQ(nodes[4]["pid"].number, 105);
  EXPECT_NE(nodes[4]["problem"].text.find("did not answer"), std::string::npos);

  // With no nodes at all the output must still parse as JSON.
  std::ostringstream none;
  monitor::PrintListingJson({}, "/tmp/x", none);
  ASSERT_TRUE(testsupport::ParseJson(none.str()).has_value()) << none.str();
}

TEST(OverviewTableTest, RowsFitTheirColumnsAndTheSelectionStaysInSight) {
  monitor::OverviewView view;
  view.directory = "/tmp/x";
  view.clock = "12:34:56";
  for (const monitor::ListedNode& node : Nodes()) view.rows.push_back({node, false});
  monitor::OverviewRow asking;
  asking.node.socket = {"/tmp/x/node6.sock", 6, 106};
  asking.asking = true;
  view.rows.push_back(asking);
  // A zero-based index into the rows: 1 is node 2, drawn on screen row 5.
  view.selected = 1;
  platform::ScreenFrame frame;
  monitor::DrawOverview(view, frame);
  // Reads `frame` by reference, so after the second DrawOverview it returns the new picture.
  // Screen columns count from 1 but the string from 0: substr(14, 18) is columns 15 to 32.
  auto row = [&](int r) {
    std::string text;
    for (int c = 1; c <= platform::kScreenColumns; ++c)
      text += static_cast<char>(frame.At(r, c).character);
    return text;
  };
  // Row 4 is the first node: the name's bytes in cells, whatever they are, cut to 18.
  EXPECT_EQ(row(4).substr(14, 18), "\x1b]2;OWNED\x07\x1b[2J    ");
  EXPECT_EQ(row(4).substr(33, 12), "DOOR32.SYS  ");
  EXPECT_EQ(row(7).substr(14, 18), "A Very Long Caller");
  EXPECT_EQ(row(7).substr(33, 1), "-");
  EXPECT_EQ(row(4).substr(65, 6), "screen");
  EXPECT_EQ(row(7).substr(65, 6), "batch ");
  EXPECT_NE(row(8).find("running sh (pid 7)"), std::string::npos) << row(8);
  EXPECT_NE(row(9).find("asking..."), std::string::npos) << row(9);
  EXPECT_EQ(row(5)[0], '>');
  EXPECT_EQ(frame.At(5, 40).attribute, 0x1F) << "the selected row is highlighted";
  EXPECT_NE(row(23).find("Node 2, pid 102: J\x81rgen"), std::string::npos) << row(23);
  EXPECT_NE(row(1).find("12:34:56"), std::string::npos);
  EXPECT_FALSE(frame.cursorVisible);

  // Thirty nodes, the last one picked: the table scrolls so it shows on the last node row.
  view.rows.clear();
  for (int n = 1; n <= 30; ++n) view.rows.push_back({Answered(n, 200 + n, "C", "DOOR.SYS"), false});
  view.selected = 29;
  monitor::DrawOverview(view, frame);
  const int lastNodeRow = 3 + static_cast<int>(monitor::kOverviewNodeRows);
  // Node 30 on the last row and node 12 on row 4 means 19 node rows, 12 to 30, with the selection
  // scrolled only just into sight.
  EXPECT_EQ(row(lastNodeRow).substr(0, 6), ">  30 ");
  EXPECT_EQ(row(4).substr(0, 6), "   12 ");
}

}  // namespace
