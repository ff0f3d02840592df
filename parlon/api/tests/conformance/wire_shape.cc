/*
 * Builds two trees of field numbers and wire types that can be compared as text. ParseDecodeRaw
 * reads one tree from printed output, line by line, with a stack of open messages. ExpectedShape
 * derives the other from the golden table, going one message level down and picking one member per
 * oneof. ShapeText sorts a tree into a canonical string, so field order does not affect the
 * comparison.
 */
#include "wire_shape.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace conformance {
namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
}

// Wire type of a printed value: "text", 0x + 16 or 8 hex digits, a number.
bool WireTypeOfValue(const std::string& value, int* wire) {
  if (!value.empty() && value[0] == '"') return *wire = 2, true;
  if (value.rfind("0x", 0) == 0) {
    // The prefix counts too: 2 + 16 digits is 18 characters for 64 bits, and 2 + 8 is 10 for 32
    // bits.
    if (value.size() == 18) return *wire = 1, true;
    if (value.size() == 10) return *wire = 5, true;
    return false;
  }
  if (AllDigits(value)) return *wire = 0, true;
  return false;
}

// Appends the records one non-message field puts on the wire. An unknown type is added to the
// error text and yields no node, so the walk goes on and can gather several errors.
void AddScalar(std::vector<WireNode>* out, const GoldenField& f,
               std::string* error) {
  int wire = WireTypeOf(f.type);
  if (wire < 0) {
    *error += "unknown golden type " + f.type + "; ";
    return;
  }
  if (f.label == "repeated") {
    if (f.packed) {
      // A packed field is a single length-delimited record whatever its element type or count.
      out->push_back({f.number, 2, {}});
    } else {
      // An unpacked repeated field stands for two elements, and each element carries its own tag.
      out->push_back({f.number, wire, {}});
      out->push_back({f.number, wire, {}});
    }
    return;
  }
  out->push_back({f.number, wire, {}});
}

std::vector<WireNode> Shape(const GoldenMessage& m, int depth, int pick,
                            std::string* error);

const GoldenMessage* GoldenMessageOf(const GoldenField& f, std::string* error) {
  std::string kind, name;
  SplitType(f.type, &kind, &name);
  auto it = Golden().messages.find(name);
  if (it == Golden().messages.end()) {
    *error += "golden message " + name + " missing; ";
    return nullptr;
  }
  return &it->second;
}

// Shape of one map entry. A message value is expanded here at depth 1, because Shape would leave
// message fields out at that depth.
std::vector<WireNode> EntryShape(const GoldenMessage& entry,
                                 std::string* error) {
  std::vector<WireNode> out;
  for (const GoldenField& f : entry.fields) {
    std::string kind, name;
    SplitType(f.type, &kind, &name);
    if (kind == "message") {
      const GoldenMessage* value = GoldenMessageOf(f, error);
      if (value) out.push_back({f.number, 2, Shape(*value, 1, 0, error)});
    } else {
      AddScalar(&out, f, error);
    }
  }
  return out;
}

// Depth 0 is the message itself, where one member of each oneof and the sub-messages are included.
// At greater depth both are left out, which also ends the recursion for types that contain
// themselves.
std::vector<WireNode> Shape(const GoldenMessage& m, int depth, int pick,
                            std::string* error) {
  std::map<std::string, std::vector<const GoldenField*>> oneofs;
  for (const GoldenField& f : m.fields)
    if (!f.oneof.empty()) oneofs[f.oneof].push_back(&f);
  std::vector<WireNode> out;
  for (const GoldenField& f : m.fields) {
    if (!f.oneof.empty()) {
      const auto& members = oneofs[f.oneof];
      // The modulo lets one pick serve oneofs of different sizes: pick 4 with 3 members chooses
      // index 1. Comparing addresses works because the grouped pointers refer to elements of
      // m.fields.
      if (depth > 0 || members[pick % members.size()] != &f) continue;
    }
    std::string kind, name;
    SplitType(f.type, &kind, &name);
    if (kind != "message") {
      AddScalar(&out, f, error);
      continue;
    }
    if (depth > 0) continue;
    const GoldenMessage* sub = GoldenMessageOf(f, error);
    if (!sub) continue;
    out.push_back(
        {f.number, 2,
         sub->map_entry ? EntryShape(*sub, error) : Shape(*sub, 1, 0, error)});
  }
  return out;
}

}  // namespace

int WireTypeOf(const std::string& golden_type) {
  std::string kind, name;
  SplitType(golden_type, &kind, &name);
  if (kind == "enum") return 0;
  if (kind == "message") return 2;
  static const std::map<std::string, int> kWire = {
      {"int32", 0},    {"int64", 0},    {"uint32", 0}, {"uint64", 0},
      {"sint32", 0},   {"sint64", 0},   {"bool", 0},   {"fixed64", 1},
      {"sfixed64", 1}, {"double", 1},   {"string", 2}, {"bytes", 2},
      {"fixed32", 5},  {"sfixed32", 5}, {"float", 5}};
  auto it = kWire.find(name);
  // -1 marks an unknown name; AddScalar turns it into an error.
  return it == kWire.end() ? -1 : it->second;
}

bool ParseDecodeRaw(const std::string& text, std::vector<WireNode>* nodes,
                    std::string* error) {
  nodes->clear();
  // The top of the stack is the list that receives the next field. The pointers stay valid because
  // a parent list does not grow while one of its children is open.
  std::vector<std::vector<WireNode>*> stack = {nodes};
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string s = Trim(raw);
    if (s.empty()) continue;
    if (s == "}") {
      // The bottom entry is the caller's list, which no brace may close.
      if (stack.size() < 2)
        return *error = "unbalanced } at line " + std::to_string(line), false;
      stack.pop_back();
      continue;
    }
    size_t colon = s.find(':');
    // Only the first colon counts, and digits must precede it, so colons inside a quoted value do
    // no harm.
    if (colon != std::string::npos && AllDigits(s.substr(0, colon))) {
      WireNode node;
      // atoi stops at the first non-digit, so "12: 5" gives 12.
      node.number = std::atoi(s.c_str());
      if (!WireTypeOfValue(Trim(s.substr(colon + 1)), &node.wire_type))
        return *error = "unreadable value at line " + std::to_string(line) +
                        ": " + s,
               false;
      stack.back()->push_back(node);
      continue;
    }
    if (s.size() > 2 && s.compare(s.size() - 2, 2, " {") == 0 &&
        AllDigits(s.substr(0, s.size() - 2))) {
      WireNode node;
      node.number = std::atoi(s.c_str());
      node.wire_type = 2;
      stack.back()->push_back(node);
      // The node must be stored before its children are pointed at; a pointer into the local copy
      // would dangle.
      stack.push_back(&stack.back()->back().children);
      continue;
    }
    return *error = "unreadable line " + std::to_string(line) + ": " + s, false;
  }
  // An entry left above the caller's list means the text ended inside a message.
  if (stack.size() != 1) return *error = "unterminated nested message", false;
  return true;
}

std::vector<WireNode> ExpectedShape(const GoldenMessage& message,
                                    int oneof_pick, std::string* error) {
  return Shape(message, 0, oneof_pick, error);
}

// Sorts by number first, so field 2 comes before field 10, then by text. Fields 10:0 and 2:2 with
// child 1:0 give "2:2{1:0} 10:0". Repeated records stay as separate items, and an empty nested
// message prints like a plain length-delimited field.
std::string ShapeText(const std::vector<WireNode>& nodes) {
  std::vector<std::pair<int, std::string>> items;
  for (const WireNode& n : nodes) {
    std::string t =
        std::to_string(n.number) + ":" + std::to_string(n.wire_type);
    if (!n.children.empty()) t += "{" + ShapeText(n.children) + "}";
    items.push_back({n.number, t});
  }
  std::sort(items.begin(), items.end());
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += " ";
    out += item.second;
  }
  return out;
}

}  // namespace conformance
