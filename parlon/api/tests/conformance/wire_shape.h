// The shape of a serialised message: field numbers and wire types, with the
// fields of nested messages. One shape comes from `protoc --decode_raw`
// (which knows no schema), the other from the golden table; the test
// compares the two.
#ifndef PARLON_API_TESTS_CONFORMANCE_WIRE_SHAPE_H_
#define PARLON_API_TESTS_CONFORMANCE_WIRE_SHAPE_H_

#include <string>
#include <vector>

#include "golden_table.h"

namespace conformance {

struct WireNode {
  int number = 0;
  int wire_type = 0;  // 0 varint, 1 64-bit, 2 length-delimited, 5 32-bit
  std::vector<WireNode> children;  // fields of a nested message
};

// Parses the text that `protoc --decode_raw` prints. Returns false (with
// `error`) on a line it cannot read.
bool ParseDecodeRaw(const std::string& text, std::vector<WireNode>* nodes,
                    std::string* error);

// The shape that filling `message` (as message_filler.h does, with
// `oneof_pick`) must produce according to the golden table.
std::vector<WireNode> ExpectedShape(const GoldenMessage& message,
                                    int oneof_pick, std::string* error);

// Order-independent text of a shape, for comparing and printing.
std::string ShapeText(const std::vector<WireNode>& nodes);

// Wire type of a golden scalar or enum type name.
int WireTypeOf(const std::string& golden_type);

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_WIRE_SHAPE_H_
