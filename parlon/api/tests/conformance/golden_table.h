// The golden schema table: the conversation protocol's files, messages,
// fields, enums and extensions as plain data, read from golden_schema.txt.
// The table is written from the protocol definition, never from the .proto
// sources, so that comparing it with the generated pool finds transcription
// faults.
#ifndef PARLON_API_TESTS_CONFORMANCE_GOLDEN_TABLE_H_
#define PARLON_API_TESTS_CONFORMANCE_GOLDEN_TABLE_H_

#include <map>
#include <string>
#include <vector>

namespace conformance {

// Marks a name or number that the implementation chooses.
inline constexpr const char* kChosen = "*";
inline constexpr int kChosenNumber = -0x7fffffff;

struct GoldenField {
  std::string name;  // kChosen when the implementation names it
  int number = 0;
  std::string label;  // optional, repeated, required
  std::string type;   // scalar kind, "message:FULL" or "enum:FULL"
  bool has_default = false;
  std::string default_value;  // as written, strings keep their quotes
  bool declared = false;      // the schema writes the default out
  bool no_default = false;    // the schema declares no default
  std::string oneof;
  bool packed = false;
  bool deprecated = false;
  int line = 0;
};

struct GoldenMessage {
  std::string full_name;
  std::string parent;  // full name of the enclosing message, "" at top level
  std::string file;
  bool map_entry = false;
  std::vector<GoldenField> fields;
  int line = 0;
};

struct GoldenEnumValue {
  std::string name;  // kChosen when the implementation names it
  int number = 0;
};

// A block of values whose numbers lie in [lo, hi] with lo and hi among them.
struct GoldenSparseBlock {
  int lo = 0;
  int hi = 0;
  int count = 0;
};

struct GoldenEnum {
  std::string full_name;  // "pkg.*" when the implementation names the enum
  std::string parent;
  std::string file;
  bool order_free = false;
  bool order_other = false;  // free, and not in the twin's order
  std::string first;         // first declared value when order_free: NAME or #N
  std::string twin;          // full name of an enum with the same values
  std::vector<GoldenEnumValue> values;  // ranges expanded, ascending
  std::vector<GoldenSparseBlock> sparse;
  int line = 0;
};

struct GoldenExtension {
  std::string full_name;  // "pkg.*" when the implementation names it
  int number = kChosenNumber;
  std::string label;
  std::string type;
  std::string extendee;  // short option message name: FieldOptions, ...
  bool has_default = false;
  std::string default_value;
  bool deprecated = false;
  int index = -1;  // declaration index in the file, -1 when not fixed
  std::string file;
  int line = 0;
};

struct GoldenFile {
  std::string path;
  std::string package;
  bool imports_unordered = false;
  bool no_defaults = false;
  std::vector<std::string> imports;
  std::vector<std::string> messages;  // full names, row order, nested included
  std::vector<std::string> enums;     // full names, row order, nested included
  std::vector<GoldenExtension> extensions;
  int line = 0;
};

struct GoldenSchema {
  std::vector<GoldenFile> files;
  std::map<std::string, GoldenMessage> messages;
  std::map<std::string, GoldenEnum> enums;
  std::map<std::string, int> census;  // option message -> extension count
  std::vector<std::string> errors;    // malformed rows
};

// Reads the table at `path`. Malformed rows are listed in `errors`.
GoldenSchema LoadGoldenSchema(const std::string& path);

// The golden schema shipped beside the tests, loaded once.
const GoldenSchema& Golden();

// Splits "message:FULL" / "enum:FULL" into kind and name; scalars give
// kind "scalar" and the scalar name.
void SplitType(const std::string& type, std::string* kind, std::string* name);

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_GOLDEN_TABLE_H_
