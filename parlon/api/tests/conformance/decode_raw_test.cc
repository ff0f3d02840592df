// A cross-check that needs no schema: one filled instance of every message
// is serialised and decoded by `protoc --decode_raw`, and the field numbers
// and wire types it finds must be those of the golden table.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "child_process.h"
#include "golden_table.h"
#include "message_filler.h"
#include "mismatch_list.h"
#include "table_rows.h"
#include "wire_shape.h"

namespace conformance {
namespace {

constexpr int kDecodeTimeoutMs = 20000;

// Decodes `bytes` with protoc; empty on failure (with `error` set).
bool DecodeRaw(const std::string& bytes, std::vector<WireNode>* nodes,
               std::string* error) {
  ChildResult r =
      RunChild({CONFORMANCE_PROTOC, "--decode_raw"}, bytes, kDecodeTimeoutMs);
  if (!r.started) return *error = "protoc did not start: " + r.error, false;
  if (r.timed_out) return *error = "protoc --decode_raw timed out", false;
  if (r.exit_code != 0) return *error = "protoc failed: " + r.err, false;
  return ParseDecodeRaw(r.out, nodes, error);
}

TEST(DecodeRaw, RunsAndTimesOutUnderTheWatchdog) {
  ASSERT_EQ(access(CONFORMANCE_PROTOC, X_OK), 0) << CONFORMANCE_PROTOC;
  std::vector<WireNode> nodes;
  std::string error;
  ASSERT_TRUE(DecodeRaw(std::string("\x08\x01", 2), &nodes, &error)) << error;
  EXPECT_EQ(ShapeText(nodes), "1:0");
  // A child still running at its deadline is killed and reaped.
  ChildResult late = RunChild({CONFORMANCE_PROTOC, "--decode_raw"}, "", 0);
  EXPECT_TRUE(late.started);
  EXPECT_TRUE(late.timed_out);
}

TEST(DecodeRaw, EveryFilledMessageShowsTheGoldenNumbersAndWireTypes) {
  MismatchList out;
  for (const auto& entry : Golden().messages) {
    const GoldenMessage& g = entry.second;
    if (g.map_entry) continue;  // reached through its map field
    auto m = NewMessageOfType(g.full_name);
    if (!m) {
      out.Add(g.full_name, "type not found by name", g.line);
      continue;
    }
    int golden_picks = 1;
    std::map<std::string, int> members;
    for (const GoldenField& f : g.fields)
      if (!f.oneof.empty())
        golden_picks = std::max(golden_picks, ++members[f.oneof]);
    int picks = std::max(golden_picks, OneofPicksNeeded(m->GetDescriptor()));
    for (int pick = 0; pick < picks; ++pick) {
      std::string where =
          g.full_name +
          (picks > 1 ? " (oneof member " + std::to_string(pick) + ")" : "");
      m->Clear();
      FillMessage(m.get(), pick);
      std::vector<WireNode> decoded;
      std::string error;
      if (!DecodeRaw(m->SerializePartialAsString(), &decoded, &error)) {
        out.Add(where, error, g.line);
        continue;
      }
      std::vector<WireNode> expected = ExpectedShape(g, pick, &error);
      if (!error.empty()) out.Add(where, error, g.line);
      std::string have = ShapeText(decoded), want = ShapeText(expected);
      if (have != want)
        out.Add(where, "decodes as [" + have + "], expected [" + want + "]",
                g.line);
    }
  }
  EXPECT_TRUE(out.empty()) << out;
}

}  // namespace
}  // namespace conformance
