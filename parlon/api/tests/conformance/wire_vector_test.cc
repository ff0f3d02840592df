// Runs the hand-encoded wire vectors of wire_vectors.txt against the
// generated classes: bytes written by hand from the protocol's examples,
// never produced by the code under test.
#include <gtest/gtest.h>

#include "hex_text.h"
#include "mismatch_list.h"
#include "reflect_path.h"
#include "table_rows.h"

namespace conformance {
namespace {

using google::protobuf::Message;

// Runs the space-separated checks of one cell. An empty string from CheckExpectation means
// success, and a failed check does not stop the later ones.
void CheckAll(const Message& m, const std::string& checks,
              const std::string& where, MismatchList* out) {
  for (const std::string& c : Words(checks)) {
    std::string problem = CheckExpectation(m, c);
    if (!problem.empty()) out->Add(where, problem);
  }
}

// Cells after the kind are type, input hex, checks and output hex. Broken hex, an unknown type or
// a failed parse ends the row, since the later steps need their results.
void RunParseRow(const TableRow& row, MismatchList* out) {
  const std::string where =
      "line " + std::to_string(row.line) + " " + row.cells[1];
  std::string input, expected;
  if (!hex_text::parse(row.cells[2], &input))
    return out->Add(where, "bad input hex");
  std::string output_cell = row.cells[4];
  // "=" says the input must come back byte for byte.
  if (output_cell == "=")
    expected = input;
  else if (!hex_text::parse(output_cell, &expected))
    return out->Add(where, "bad output hex");
  auto m = NewMessageOfType(row.cells[1]);
  if (!m) return out->Add(where, "type not found by name");
  // The partial parse accepts missing required fields, so rows about them can still be checked.
  if (!m->ParsePartialFromString(input))
    return out->Add(where, "does not parse");
  CheckAll(*m, row.cells[3], where, out);
  if (row.cells[3].find("@initialized=false") != std::string::npos) {
    // A row that expects an uninitialised message must also be refused by the full parse. A second
    // message keeps m as it was for the serialising step below.
    auto full = NewMessageOfType(row.cells[1]);
    if (full->ParseFromString(input))
      out->Add(where, "full parse accepts a missing required field");
  }
  std::string again = m->SerializePartialAsString();
  if (again != expected)
    out->Add(where, "serialises as '" + hex_text::of(again) + "', expected '" +
                        hex_text::of(expected) + "'");
}

// Here cell 2 holds assignments instead of hex, and the checks in cell 3 apply to a message parsed
// from the expected bytes.
void RunBuildRow(const TableRow& row, MismatchList* out) {
  const std::string where =
      "line " + std::to_string(row.line) + " " + row.cells[1];
  std::string expected;
  if (!hex_text::parse(row.cells[4], &expected))
    return out->Add(where, "bad output hex");
  auto m = NewMessageOfType(row.cells[1]);
  if (!m) return out->Add(where, "type not found by name");
  for (const std::string& a : Words(row.cells[2])) {
    std::string problem = ApplyAssignment(m.get(), a);
    if (!problem.empty()) out->Add(where, problem);
  }
  std::string bytes = m->SerializePartialAsString();
  if (bytes != expected)
    out->Add(where, "serialises as '" + hex_text::of(bytes) + "', expected '" +
                        hex_text::of(expected) + "'");
  // The size is compared with the hand-written bytes, so it is tested independently of the
  // serialiser's output.
  if (m->ByteSizeLong() != expected.size())
    out->Add(where, "ByteSizeLong disagrees with the bytes");
  auto back = NewMessageOfType(row.cells[1]);
  // Parsing the expected bytes, not the produced ones, keeps an encoding error from hiding a
  // decoding error.
  if (!back->ParsePartialFromString(expected))
    return out->Add(where, "expected bytes do not parse");
  CheckAll(*back, row.cells[3], where, out);
  if (back->SerializePartialAsString() != expected)
    out->Add(where, "round trip changes the bytes");
}

// The checks and output cells are not read. With a partial parse, a missing required field cannot
// be the reason for the refusal.
void RunFailRow(const TableRow& row, MismatchList* out) {
  const std::string where =
      "line " + std::to_string(row.line) + " " + row.cells[1];
  std::string input;
  if (!hex_text::parse(row.cells[2], &input))
    return out->Add(where, "bad input hex");
  auto m = NewMessageOfType(row.cells[1]);
  if (!m) return out->Add(where, "type not found by name");
  if (m->ParsePartialFromString(input))
    out->Add(where, "malformed input parses");
}

TEST(WireVectors, MatchTheHandEncodedBytes) {
  std::vector<TableRow> rows =
      ReadTableRows(CONFORMANCE_DATA_DIR "/wire_vectors.txt");
  // An unreadable file gives no rows, and without this the test would pass having compared
  // nothing.
  ASSERT_FALSE(rows.empty());
  MismatchList out;
  for (const TableRow& row : rows) {
    // The row functions index cells up to 4 without looking at the size, so this check must come
    // first.
    if (row.cells.size() != 5) {
      out.Add("line " + std::to_string(row.line), "needs 5 cells");
      continue;
    }
    if (row.cells[0] == "parse")
      RunParseRow(row, &out);
    else if (row.cells[0] == "build")
      RunBuildRow(row, &out);
    else if (row.cells[0] == "fail")
      RunFailRow(row, &out);
    else
      out.Add("line " + std::to_string(row.line),
              "unknown row kind " + row.cells[0]);
  }
  // Mismatches from the whole table are reported together, so one bad row does not hide the rest.
  EXPECT_TRUE(out.empty()) << out;
}

// A length-delimited field: tag, length, payload (lengths below 2^14 here).
std::string Tagged(int field, const std::string& payload) {
  // The tag fits one byte for field numbers up to 15: field 1 gives 0a and field 2 gives 12.
  std::string out(1, static_cast<char>(field << 3 | 2));
  size_t n = payload.size();
  while (n >= 0x80) {
    // Low seven bits go first, with the high bit set while more follow: length 300 becomes ac 02.
    out += static_cast<char>((n & 0x7f) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
  return out + payload;
}

// An Expression tree nested `pairs` times: Expression.sub_expression (1)
// holding SubExpression.child_expression (2), two message levels a pair.
std::string NestedExpression(int pairs) {
  std::string inner;
  // Built from the inside out: one pair gives 0a 02 12 00, and the next pair wraps those four
  // bytes.
  for (int i = 0; i < pairs; ++i) inner = Tagged(1, Tagged(2, inner));
  return inner;
}

TEST(WireVectors, ExpressionTreesNestWithinTheRecursionLimitOnly) {
  struct Case {
    // Two levels a pair: 45 pairs make 90 levels, under protobuf's default limit of 100, while 60
    // make 120.
    int pairs;
    bool parses;
  } cases[] = {{1, true}, {20, true}, {45, true}, {60, false}, {150, false}};
  for (const Case& c : cases) {
    auto m = NewMessageOfType("parlon.api.cal.Expression");
    ASSERT_NE(m, nullptr);
    std::string bytes = NestedExpression(c.pairs);
    EXPECT_EQ(m->ParseFromString(bytes), c.parses)
        << c.pairs << " levels of two";
    if (c.parses) {
      EXPECT_EQ(m->SerializeAsString(), bytes) << c.pairs;
    }
  }
}

}  // namespace
}  // namespace conformance
