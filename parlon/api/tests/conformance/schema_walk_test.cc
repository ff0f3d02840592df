// Walks the generated descriptor pool and compares every file, message,
// field, enum value and extension of the conversation protocol with the
// golden table, in both directions, and checks that no element carries an
// option other than the standard ones the protocol uses.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "golden_table.h"
#include "mismatch_list.h"

namespace conformance {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Lookups here find just the files whose generated code is linked into this test binary. Every
// lookup goes through the one pool, so descriptors can be compared by pointer, as CompareType does
// for enums.
const DescriptorPool* Pool() {
  return DescriptorPool::generated_pool();
}

// Tells whether a golden name leaves the real name open: either the kChosen marker or a wildcard
// such as "pkg.*". The length test keeps size() - 2 from wrapping around on short names and keeps
// a bare ".*" from counting as a wildcard.
bool IsChosen(const std::string& name) {
  return name == kChosen ||
         (name.size() > 2 && name.compare(name.size() - 2, 2, ".*") == 0);
}

// Spells the label as the golden table does, so callers can compare strings directly. Map fields
// come out as "repeated", because protobuf models them as repeated entry messages.
std::string LabelOf(const FieldDescriptor* f) {
  if (f->is_repeated()) return "repeated";
  if (f->is_required()) return "required";
  return "optional";
}

// Linear search by path. The result points into the table that Golden() returns, so it must not
// outlive that table; null means that no row has this path.
const GoldenFile* GoldenFileByPath(const std::string& path) {
  for (const GoldenFile& f : Golden().files)
    if (f.path == path) return &f;
  return nullptr;
}

// The pool enum that a golden enum row stands for. A row whose name the
// implementation chooses ("pkg.*") stands for the one top-level enum of its
// file that no other row names.
const EnumDescriptor* PoolEnumFor(const std::string& golden_name) {
  if (!IsChosen(golden_name)) return Pool()->FindEnumTypeByName(golden_name);
  // The wildcard alone does not say where to look. The row stored under that same wildcard name
  // supplies the file to search.
  auto it = Golden().enums.find(golden_name);
  if (it == Golden().enums.end()) return nullptr;
  const FileDescriptor* file = Pool()->FindFileByName(it->second.file);
  if (!file) return nullptr;
  const EnumDescriptor* found = nullptr;
  for (int i = 0; i < file->enum_type_count(); ++i) {
    const EnumDescriptor* e = file->enum_type(i);
    // An enum with a golden row of its own is already spoken for, so it cannot be the one behind
    // the wildcard. With rows "pkg.A" and "pkg.*" and pool enums A and B, A is skipped and B is
    // returned.
    if (Golden().enums.count(e->full_name())) continue;
    // Two unclaimed enums give null, which callers report as a mismatch, instead of silently
    // taking whichever was declared first.
    if (found) return nullptr;  // ambiguous
    found = e;
  }
  return found;
}

// The first declared value of a golden enum, as NAME or #NUMBER.
std::string FirstValueOf(const GoldenEnum& e) {
  // A twin row takes its first value from the row it names, by recursion. Twin references must
  // therefore not form a cycle; a twin without a row yields "".
  if (!e.twin.empty()) {
    auto it = Golden().enums.find(e.twin);
    return it == Golden().enums.end() ? "" : FirstValueOf(it->second);
  }
  // In a free-order row the sequence of `values` says nothing about declaration order, so the
  // first value comes from its own field.
  if (e.order_free) return e.first;
  if (e.values.empty()) return "";
  const GoldenEnumValue& v = e.values.front();
  // A value whose name is open can only be identified by number, so number 3 becomes "#3", the
  // form that EnumValueMatches parses.
  return v.name == kChosen ? "#" + std::to_string(v.number) : v.name;
}

// Accepts both forms that FirstValueOf produces. "#3" matches any value numbered 3 whatever its
// name, while other text must equal the name exactly. A null value never matches.
bool EnumValueMatches(const google::protobuf::EnumValueDescriptor* v,
                      const std::string& expected) {
  if (!v) return false;
  if (!expected.empty() && expected[0] == '#')
    return v->number() == std::atoi(expected.c_str() + 1);
  return v->name() == expected;
}

// Compares a field's (or extension's) type with a golden type.
void CompareType(const std::string& where, const std::string& golden_type,
                 const FieldDescriptor* f, int line, MismatchList* out) {
  // A golden type splits into a kind and a name, and the kind decides which descriptor accessors
  // may be used. Anything but scalar, message or enum is reported as a malformed row, so a typo in
  // the table cannot pass unnoticed.
  std::string kind, name;
  SplitType(golden_type, &kind, &name);
  if (kind == "scalar") {
    if (f->type_name() != name)
      out->Add(where,
               std::string("type ") + f->type_name() + ", expected " + name,
               line);
  } else if (kind == "message") {
    // The type is tested before message_type() is read, because that accessor gives no descriptor
    // for scalar fields. A proto2 group has its own type, TYPE_GROUP, and so fails here as well.
    if (f->type() != FieldDescriptor::TYPE_MESSAGE)
      out->Add(
          where,
          std::string("type ") + f->type_name() + ", expected message " + name,
          line);
    else if (f->message_type()->full_name() != name)
      out->Add(where,
               "message type " + f->message_type()->full_name() +
                   ", expected " + name,
               line);
  } else if (kind == "enum") {
    // The expected enum is resolved first and compared by descriptor, not by name, so that a
    // wildcard row such as "pkg.*" can still be checked. A row that resolves to nothing is a
    // mismatch too.
    const EnumDescriptor* expected = PoolEnumFor(name);
    if (f->type() != FieldDescriptor::TYPE_ENUM)
      out->Add(
          where,
          std::string("type ") + f->type_name() + ", expected enum " + name,
          line);
    else if (!expected || f->enum_type() != expected)
      out->Add(
          where,
          "enum type " + f->enum_type()->full_name() + ", expected " + name,
          line);
  } else {
    out->Add(where, "golden type " + golden_type + " is malformed", line);
  }
}

// The value a singular field reads while unset, as written in the table.
std::string ExpectedDefault(const std::string& golden_type, bool has_default,
                            const std::string& value) {
  // A default given in the table wins over the implicit one. Otherwise the result follows the
  // proto2 rules for an unset field: first declared enum value, false, empty string or zero.
  if (has_default) return value;
  std::string kind, name;
  SplitType(golden_type, &kind, &name);
  if (kind == "enum") {
    auto it = Golden().enums.find(name);
    return it == Golden().enums.end() ? "" : FirstValueOf(it->second);
  }
  if (name == "bool") return "false";
  // The quotes are part of the text, because CompareDefaultValue wraps the actual string in quotes
  // before comparing. An unquoted empty result would never match.
  if (name == "string" || name == "bytes") return "\"\"";
  return "0";
}

void CompareDefaultValue(const std::string& where, const FieldDescriptor* f,
                         const std::string& expected, int line,
                         MismatchList* out) {
  // Repeated and message fields have no scalar default to read, so they are left out whatever
  // `expected` says. ExpectedDefault may hand over "0" for a message type, and that text is
  // ignored here.
  if (f->is_repeated() || f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
    return;
  std::string actual;
  // Stays false unless a case below proves equality, so a C++ type without a case is reported as a
  // mismatch instead of being passed over.
  bool same = false;
  // Each default_value_* accessor may be called only for its own C++ type, hence the switch.
  // Integers are compared as text, so the table must write them as std::to_string does: "7"
  // matches, "07" does not.
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      actual = std::to_string(f->default_value_int32());
      same = actual == expected;
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      actual = std::to_string(f->default_value_int64());
      same = actual == expected;
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      actual = std::to_string(f->default_value_uint32());
      same = actual == expected;
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      actual = std::to_string(f->default_value_uint64());
      same = actual == expected;
      break;
    // Floating-point defaults are compared as numbers, because std::to_string prints six decimals:
    // 0.1 becomes "0.100000", which differs from "0.1" as text. The printed form serves only the
    // message.
    case FieldDescriptor::CPPTYPE_DOUBLE:
      actual = std::to_string(f->default_value_double());
      same =
          f->default_value_double() == std::strtod(expected.c_str(), nullptr);
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      actual = std::to_string(f->default_value_float());
      // strtof rounds the table text to float precision, as the default itself was rounded. Parsed
      // as a double, "0.1" would not equal the float 0.1.
      same = f->default_value_float() == std::strtof(expected.c_str(), nullptr);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      actual = f->default_value_bool() ? "true" : "false";
      same = actual == expected;
      break;
    // Covers bytes fields too, which share this C++ type. The content is not escaped, so the table
    // text must hold the raw value between the quotes.
    case FieldDescriptor::CPPTYPE_STRING:
      actual = "\"" + f->default_value_string() + "\"";
      same = actual == expected;
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      actual = f->default_value_enum()->name() + "(" +
               std::to_string(f->default_value_enum()->number()) + ")";
      same = EnumValueMatches(f->default_value_enum(), expected);
      break;
    default:
      break;
  }
  if (!same)
    out->Add(where, "default " + actual + ", expected " + expected, line);
}

// The default JSON name: lower camel case of the field name.
std::string DefaultJsonName(const std::string& name) {
  // An underscore is dropped and marks the next character for upper case: "whats_next_map" gives
  // "whatsNextMap". The mark is used up by the next character even if it is not a lower-case
  // letter, so "a_1b" gives "a1b". The first letter is left as it is unless an underscore precedes
  // it.
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out +=
          upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return out;
}

void CompareJsonName(const std::string& where, const FieldDescriptor* f,
                     int line, MismatchList* out) {
  // An explicitly declared JSON name is a mismatch even when it equals the default, which is why
  // has_json_name() is tested in addition to the text.
  if (f->has_json_name() || f->json_name() != DefaultJsonName(f->name()))
    out->Add(where, "JSON name " + f->json_name() + " is not the default",
             line);
}

// Compares one field with the row at the same position. No check returns early, so a single run
// lists every difference of the field under the same `where`.
void CompareField(const std::string& where, const GoldenField& g,
                  const FieldDescriptor* f, bool file_no_defaults,
                  MismatchList* out) {
  CompareJsonName(where, f, g.line, out);
  if (g.name != kChosen && f->name() != g.name)
    out->Add(where, "name " + f->name() + ", expected " + g.name, g.line);
  if (f->number() != g.number)
    out->Add(where,
             "number " + std::to_string(f->number()) + ", expected " +
                 std::to_string(g.number),
             g.line);
  if (LabelOf(f) != g.label)
    out->Add(where, "label " + LabelOf(f) + ", expected " + g.label, g.line);
  CompareType(where, g.type, f, g.line, out);
  // real_containing_oneof() passes over the synthetic oneofs that protobuf creates for proto3
  // optional fields. A field outside any oneof compares as "", like a row with an empty oneof.
  std::string oneof =
      f->real_containing_oneof() ? f->real_containing_oneof()->name() : "";
  if (oneof != g.oneof)
    out->Add(where, "oneof '" + oneof + "', expected '" + g.oneof + "'",
             g.line);
  if (f->is_packed() != g.packed)
    out->Add(where,
             std::string("packed ") + (f->is_packed() ? "true" : "false") +
                 ", expected " + (g.packed ? "true" : "false"),
             g.line);
  if (f->options().deprecated() != g.deprecated)
    out->Add(where,
             std::string("deprecated ") +
                 (f->options().deprecated() ? "true" : "false") +
                 ", expected " + (g.deprecated ? "true" : "false"),
             g.line);
  // Whether a default is written in the schema is checked apart from the value it yields. A row
  // may demand a declaration, forbid it, or leave it open.
  bool want_declared = g.declared;
  // A file-wide ban on defaults spares rows that carry a default of their own; `no_default` on the
  // row bans it regardless. A row with a default but without `declared` or `no_default` only fixes
  // the value read, so writing "default = 0" or omitting it both pass for an int32 expecting "0".
  bool want_undeclared = g.no_default || (file_no_defaults && !g.has_default);
  if (want_declared && !f->has_default_value())
    out->Add(where,
             "the schema declares no default; a declared default is expected",
             g.line);
  if (want_undeclared && f->has_default_value())
    out->Add(where, "the schema declares a default; none is expected", g.line);
  CompareDefaultValue(where, f,
                      ExpectedDefault(g.type, g.has_default, g.default_value),
                      g.line, out);
}

// Golden rows whose parent is `parent` ("" for top level) in row order.
std::vector<std::string> ChildrenOf(const std::vector<std::string>& rows,
                                    const std::string& parent, bool enums) {
  // Keeps the order of `rows`, which CompareNameList relies on. Every name in `rows` needs an
  // entry in the matching golden map, since at() throws for a missing key.
  std::vector<std::string> out;
  for (const std::string& name : rows) {
    const std::string& p = enums ? Golden().enums.at(name).parent
                                 : Golden().messages.at(name).parent;
    if (p == parent) out.push_back(name);
  }
  return out;
}

// Compares declared names in order; a chosen name matches a name that no
// golden row claims.
template <typename Known>
void CompareNameList(const std::string& where, const std::string& what,
                     const std::vector<std::string>& golden,
                     const std::vector<std::string>& pool, const Known& known,
                     MismatchList* out) {
  // Running to the longer length reports surplus names on either side. The comparison goes by
  // position, so one insertion shifts the rest: golden A, B against pool A, X, B yields two
  // mismatches, X against B and B against "(nothing)".
  size_t n = std::max(golden.size(), pool.size());
  for (size_t i = 0; i < n; ++i) {
    std::string g = i < golden.size() ? golden[i] : "(nothing)";
    std::string p = i < pool.size() ? pool[i] : "(nothing)";
    // The bounds test keeps a wildcard from matching the "(nothing)" placeholder, which no golden
    // row claims either. `Known` needs only count(), so the message and enum maps both fit.
    bool match = g == p || (IsChosen(g) && i < pool.size() && !known.count(p));
    if (!match)
      out->Add(where,
               what + " " + std::to_string(i) + " is " + p + ", expected " + g);
  }
}

// ------------------------------------------------------------------ files

TEST(GoldenTable, ReadsWithoutErrors) {
  // Shows the table reader's own errors together. The emptiness check matters because the loops
  // over golden files in the other tests have nothing to compare when the table has no files.
  const GoldenSchema& g = Golden();
  std::string all;
  for (const std::string& e : g.errors) all += "\n  " + e;
  EXPECT_TRUE(g.errors.empty()) << all;
  EXPECT_FALSE(g.files.empty());
}

TEST(SchemaFiles, MatchTheGoldenTable) {
  // Mismatches are gathered over all files and asserted once at the end, so one run shows the full
  // set of differences.
  MismatchList out;
  for (const GoldenFile& g : Golden().files) {
    const FileDescriptor* f = Pool()->FindFileByName(g.path);
    if (!f) {
      out.Add(g.path, "not registered in the generated pool", g.line);
      continue;
    }
    if (f->package() != g.package)
      out.Add(g.path, "package " + f->package() + ", expected " + g.package,
              g.line);
    if (f->syntax() != FileDescriptor::SYNTAX_PROTO2)
      out.Add(g.path, "syntax is not proto2", g.line);
    // SPEED is already the default of this option, so reading the value alone would accept a file
    // that never mentions it. The has_ test requires the option to be written out; the arena
    // option below is held to the same rule.
    if (!f->options().has_optimize_for() ||
        f->options().optimize_for() != google::protobuf::FileOptions::SPEED)
      out.Add(g.path, "optimize_for is not set to SPEED", g.line);
    if (!f->options().has_cc_enable_arenas() ||
        !f->options().cc_enable_arenas())
      out.Add(g.path, "cc_enable_arenas is not set to true", g.line);
    if (f->service_count() != 0) out.Add(g.path, "declares services", g.line);

    std::vector<std::string> deps;
    for (int i = 0; i < f->dependency_count(); ++i)
      deps.push_back(f->dependency(i)->name());
    // Import order counts unless the row lifts it. In that case both copies are sorted, so the
    // comparison still catches missing, additional and repeated imports.
    std::vector<std::string> want = g.imports;
    if (g.imports_unordered) {
      std::sort(deps.begin(), deps.end());
      std::sort(want.begin(), want.end());
    }
    if (deps != want) {
      std::string have, expect;
      for (auto& d : deps) have += " " + d;
      for (auto& d : want) expect += " " + d;
      out.Add(g.path, "imports" + have + "; expected" + expect, g.line);
    }
    if (f->public_dependency_count() != 0 || f->weak_dependency_count() != 0)
      out.Add(g.path, "has public or weak imports", g.line);

    // Only top-level declarations are collected here. CompareMessage checks the nested ones
    // against the same row lists, filtered by parent.
    std::vector<std::string> messages, enums;
    for (int i = 0; i < f->message_type_count(); ++i)
      messages.push_back(f->message_type(i)->full_name());
    for (int i = 0; i < f->enum_type_count(); ++i)
      enums.push_back(f->enum_type(i)->full_name());
    CompareNameList(g.path, "top-level message",
                    ChildrenOf(g.messages, "", false), messages,
                    Golden().messages, &out);
    CompareNameList(g.path, "top-level enum", ChildrenOf(g.enums, "", true),
                    enums, Golden().enums, &out);
  }
  EXPECT_TRUE(out.empty()) << out;
}

// Every registered file outside protobuf's own belongs to the table.
TEST(SchemaFiles, NoFileOutsideTheGoldenTable) {
  // The database behind the pool is asked, because the pool builds descriptors lazily and offers
  // no listing of its files. This finds linked files that no lookup has touched yet.
  std::vector<std::string> names;
  ASSERT_TRUE(
      DescriptorPool::internal_generated_database()->FindAllFileNames(&names));
  MismatchList out;
  for (const std::string& name : names) {
    // rfind with position 0 can only match at the start, so this is a prefix test.
    if (name.rfind("google/protobuf/", 0) == 0) continue;
    if (!GoldenFileByPath(name))
      out.Add(name, "registered but not in the golden table");
  }
  EXPECT_TRUE(out.empty()) << out;
}

// --------------------------------------------------------------- messages

void CompareMessage(const GoldenMessage& g, const Descriptor* d,
                    MismatchList* out) {
  // Checks one message in itself: its place, its fields by position, its oneofs and the names of
  // its nested types. It does not descend into nested messages; those have golden rows of their
  // own and are reached by the loop in SchemaMessages.
  const std::string& where = g.full_name;
  if (d->file()->name() != g.file)
    out->Add(where, "declared in " + d->file()->name() + ", expected " + g.file,
             g.line);
  std::string parent =
      d->containing_type() ? d->containing_type()->full_name() : "";
  if (parent != g.parent)
    out->Add(where, "nested in '" + parent + "', expected '" + g.parent + "'",
             g.line);
  if (d->options().map_entry() != g.map_entry)
    out->Add(where,
             std::string("map_entry ") +
                 (d->options().map_entry() ? "true" : "false"),
             g.line);
  if (d->extension_range_count() != 0)
    out->Add(where, "declares extension ranges", g.line);
  if (d->extension_count() != 0)
    out->Add(where, "declares nested extensions", g.line);

  const GoldenFile* file = GoldenFileByPath(g.file);
  bool no_defaults = file && file->no_defaults;
  // field_count() is an int, so the template argument is spelled out to let std::max take both
  // operands.
  size_t n = std::max<size_t>(g.fields.size(), d->field_count());
  // Rows and fields are paired by declaration position, not by number. Reordering two fields in
  // the schema therefore fails even though the wire format stays the same.
  for (size_t i = 0; i < n; ++i) {
    std::string at = where + " field #" + std::to_string(i);
    if (i >= g.fields.size()) {
      out->Add(at,
               "extra field " + d->field(i)->name() + " = " +
                   std::to_string(d->field(i)->number()),
               g.line);
      continue;
    }
    if (static_cast<int>(i) >= d->field_count()) {
      out->Add(at, "missing field " + g.fields[i].name, g.fields[i].line);
      continue;
    }
    CompareField(at + " (" + d->field(i)->name() + ")", g.fields[i],
                 d->field(i), no_defaults, out);
  }

  // The golden side has no separate oneof list; its names are gathered from the fields that
  // mention them. Sets are enough here, since CompareField already checks which oneof each field
  // belongs to.
  std::set<std::string> golden_oneofs;
  for (const GoldenField& f : g.fields)
    if (!f.oneof.empty()) golden_oneofs.insert(f.oneof);
  std::set<std::string> pool_oneofs;
  for (int i = 0; i < d->oneof_decl_count(); ++i)
    pool_oneofs.insert(d->oneof_decl(i)->name());
  if (golden_oneofs != pool_oneofs)
    out->Add(where, "oneof declarations differ", g.line);

  // For a map field protobuf generates a nested entry message, which appears in this list, so the
  // golden rows must include it at its place.
  std::vector<std::string> nested, nested_enums;
  for (int i = 0; i < d->nested_type_count(); ++i)
    nested.push_back(d->nested_type(i)->full_name());
  for (int i = 0; i < d->enum_type_count(); ++i)
    nested_enums.push_back(d->enum_type(i)->full_name());
  // The row order of nested types is kept per file, so without a file row there is nothing to
  // compare against.
  if (file) {
    CompareNameList(where, "nested message",
                    ChildrenOf(file->messages, g.full_name, false), nested,
                    Golden().messages, out);
    CompareNameList(where, "nested enum",
                    ChildrenOf(file->enums, g.full_name, true), nested_enums,
                    Golden().enums, out);
  }
}

TEST(SchemaMessages, MatchTheGoldenTable) {
  MismatchList out;
  for (const auto& entry : Golden().messages) {
    const GoldenMessage& g = entry.second;
    const Descriptor* d = Pool()->FindMessageTypeByName(g.full_name);
    if (!d) {
      out.Add(g.full_name, "not found in the generated pool", g.line);
      continue;
    }
    CompareMessage(g, d, &out);
  }
  // Unused numbers of Contact stay unassigned, not reserved.
  if (const Descriptor* contact =
          Pool()->FindMessageTypeByName("parlon.api.core_types.Contact"))
    if (contact->reserved_range_count() != 0)
      out.Add(contact->full_name(), "declares reserved numbers");
  EXPECT_TRUE(out.empty()) << out;
}

// ------------------------------------------------------------------ enums

struct PoolValue {
  std::string name;
  int number;
};

// Copies the values in declaration order, which is not necessarily numeric order; the order checks
// in CompareEnumValues depend on this.
std::vector<PoolValue> ValuesOf(const EnumDescriptor* e) {
  std::vector<PoolValue> out;
  for (int i = 0; i < e->value_count(); ++i)
    out.push_back({e->value(i)->name(), e->value(i)->number()});
  return out;
}

// Works in one of three modes, chosen by the row: against a twin enum, strictly by position, or as
// a set with optional sparse blocks. The first two return early, so only the last reaches the end.
void CompareEnumValues(const GoldenEnum& g, const EnumDescriptor* e,
                       MismatchList* out) {
  const std::string& where = g.full_name;
  std::vector<PoolValue> pool = ValuesOf(e);
  // Kept beyond the duplicate check: the sparse blocks further down look up their end points in
  // it.
  std::set<int> seen;
  for (const PoolValue& v : pool)
    if (!seen.insert(v.number).second)
      out->Add(where, "number " + std::to_string(v.number) + " declared twice",
               g.line);

  if (!g.twin.empty()) {
    const EnumDescriptor* twin = PoolEnumFor(g.twin);
    if (!twin) return out->Add(where, "twin " + g.twin + " not found", g.line);
    std::vector<PoolValue> want = ValuesOf(twin);
    // Joining name and number into one text lets vectors of values be sorted and compared as a
    // whole, so a renamed or renumbered value both show up.
    auto key = [](const PoolValue& v) {
      return v.name + "=" + std::to_string(v.number);
    };
    std::vector<std::string> a, b;
    for (auto& v : pool) a.push_back(key(v));
    for (auto& v : want) b.push_back(key(v));
    if (g.order_free) {
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
    }
    if (a != b)
      out->Add(where, "values differ from those of " + g.twin, g.line);
    // Order is judged by numbers alone and on the unsorted lists, since `a` and `b` may have been
    // sorted above.
    bool same_order = pool.size() == want.size();
    for (size_t i = 0; same_order && i < pool.size(); ++i)
      same_order = pool[i].number == want[i].number;
    // With `order_other` the twin must hold the same values in a different sequence: 0, 2, 1
    // against 0, 1, 2 passes. Such a row needs `order_free` as well, because otherwise the
    // different sequence already counts as a difference in values.
    if (g.order_other && same_order)
      out->Add(where,
               "declares its values in the order of " + g.twin +
                   ", expected another",
               g.line);
    return;
  }

  // A fixed order without sparse blocks allows a comparison by position, where both a missing and
  // an extra value are reported with their index.
  if (!g.order_free && g.sparse.empty()) {
    size_t n = std::max(pool.size(), g.values.size());
    for (size_t i = 0; i < n; ++i) {
      std::string at = where + " value #" + std::to_string(i);
      if (i >= pool.size()) {
        out->Add(at,
                 "missing " + g.values[i].name + " = " +
                     std::to_string(g.values[i].number),
                 g.line);
      } else if (i >= g.values.size()) {
        out->Add(
            at,
            "extra " + pool[i].name + " = " + std::to_string(pool[i].number),
            g.line);
      } else {
        const GoldenEnumValue& w = g.values[i];
        if (pool[i].number != w.number ||
            (w.name != kChosen && pool[i].name != w.name))
          out->Add(at,
                   pool[i].name + " = " + std::to_string(pool[i].number) +
                       ", expected " + w.name + " = " +
                       std::to_string(w.number),
                   g.line);
      }
    }
    return;
  }

  // Free order: the first declared value, then the values as a set.
  if (pool.empty() || !EnumValueMatches(e->value(0), g.first))
    out->Add(where,
             "first declared value " +
                 (pool.empty() ? std::string("(none)") : pool[0].name) +
                 ", expected " + g.first,
             g.line);
  // Values are struck off this map as rows account for them, and whatever is left at the end is
  // extra. Keying by number also gives the sparse blocks a sorted range to scan.
  std::map<int, std::string> remaining;
  for (const PoolValue& v : pool) remaining[v.number] = v.name;
  for (const GoldenEnumValue& w : g.values) {
    auto it = remaining.find(w.number);
    if (it == remaining.end()) {
      out->Add(where, "missing " + w.name + " = " + std::to_string(w.number),
               g.line);
      continue;
    }
    if (w.name != kChosen && it->second != w.name)
      out->Add(where,
               "number " + std::to_string(w.number) + " is named " +
                   it->second + ", expected " + w.name,
               g.line);
    remaining.erase(it);
  }
  // A sparse block states how many values lie between two numbers without listing them. Only
  // values not yet claimed by a row count: with pool values 100, 150 and 200 and a row for 150,
  // the block 100..200 must expect 2.
  for (const GoldenSparseBlock& b : g.sparse) {
    int count = 0;
    // Both ends are inclusive. Each counted value is erased, so it is neither counted by a later
    // overlapping block nor reported as extra.
    for (auto it = remaining.lower_bound(b.lo);
         it != remaining.end() && it->first <= b.hi;)
      ++count, it = remaining.erase(it);
    std::string block = std::to_string(b.lo) + ".." + std::to_string(b.hi);
    if (count != b.count)
      out->Add(where,
               std::to_string(count) + " values in " + block + ", expected " +
                   std::to_string(b.count),
               g.line);
    // The ends are looked up in `seen`, not in `remaining`, so an end that an explicit row has
    // already claimed still counts as present.
    if (!seen.count(b.lo) || !seen.count(b.hi))
      out->Add(where, "block " + block + " does not hold both of its ends",
               g.line);
  }
  for (const auto& extra : remaining)
    out->Add(where,
             "extra " + extra.second + " = " + std::to_string(extra.first),
             g.line);
}

// Rows drive this loop, and wildcard rows are resolved through PoolEnumFor. Top-level and nested
// enums without a row are caught by the name lists in SchemaFiles and SchemaMessages.
TEST(SchemaEnums, MatchTheGoldenTable) {
  MismatchList out;
  for (const auto& entry : Golden().enums) {
    const GoldenEnum& g = entry.second;
    const EnumDescriptor* e = PoolEnumFor(g.full_name);
    if (!e) {
      out.Add(g.full_name, "not found in the generated pool", g.line);
      continue;
    }
    if (e->file()->name() != g.file)
      out.Add(g.full_name,
              "declared in " + e->file()->name() + ", expected " + g.file,
              g.line);
    CompareEnumValues(g, e, &out);
  }
  EXPECT_TRUE(out.empty()) << out;
}

// ------------------------------------------------------------- extensions

void CompareExtension(const GoldenExtension& g, const FieldDescriptor* x,
                      int index, MismatchList* out) {
  // The pool's name is used in messages because the row may hold only a wildcard. The name itself
  // is not compared here, since MatchExtension has already selected by it.
  std::string where = x->full_name();
  CompareJsonName(where, x, g.line, out);
  if (g.number != kChosenNumber && x->number() != g.number)
    out->Add(where,
             "number " + std::to_string(x->number()) + ", expected " +
                 std::to_string(g.number),
             g.line);
  if (LabelOf(x) != g.label)
    out->Add(where, "label " + LabelOf(x) + ", expected " + g.label, g.line);
  CompareType(where, g.type, x, g.line, out);
  // Rows give the extendee by its short name: "FieldOptions" stands for
  // "google.protobuf.FieldOptions".
  std::string extendee = "google.protobuf." + g.extendee;
  if (x->containing_type()->full_name() != extendee)
    out->Add(where,
             "extends " + x->containing_type()->full_name() + ", expected " +
                 extendee,
             g.line);
  if (x->extension_scope() != nullptr)
    out->Add(where,
             "declared inside " + x->extension_scope()->full_name() +
                 ", expected file level",
             g.line);
  if (x->options().deprecated() != g.deprecated)
    out->Add(where,
             std::string("deprecated ") +
                 (x->options().deprecated() ? "true" : "false"),
             g.line);
  // A negative index in the row leaves the position among the file's extensions open.
  if (g.index >= 0 && index != g.index)
    out->Add(where,
             "declared at " + std::to_string(index) + ", expected " +
                 std::to_string(g.index),
             g.line);
  CompareDefaultValue(where, x,
                      ExpectedDefault(g.type, g.has_default, g.default_value),
                      g.line, out);
}

// Runs the full comparison into a throwaway list, so the criteria for a wildcard match are the
// same ones that the test reports on.
bool ExtensionFits(const GoldenExtension& g, const FieldDescriptor* x) {
  MismatchList probe;
  CompareExtension(g, x, -1, &probe);
  return probe.empty();
}

bool NamedByARow(const GoldenFile& file, const std::string& full_name) {
  for (const GoldenExtension& x : file.extensions)
    if (x.full_name == full_name) return true;
  return false;
}

// The pool extension a golden row stands for: the one of that name, or for
// a row whose name the implementation chooses, an extension that no row
// names and that fits the row. -1 when none is left.
int MatchExtension(const GoldenFile& file, const GoldenExtension& g,
                   const FileDescriptor* f, const std::vector<bool>& used) {
  // Takes the first fitting extension not yet used, without backtracking. Where several wildcard
  // rows could fit the same extension, row order decides, so a row with a fixed number belongs
  // before one that leaves the number open.
  for (int i = 0; i < f->extension_count(); ++i) {
    if (used[i]) continue;
    const FieldDescriptor* x = f->extension(i);
    // An extension named by some row of the file is kept for that row, even if it would also fit
    // this wildcard.
    bool match = IsChosen(g.full_name)
                     ? !NamedByARow(file, x->full_name()) && ExtensionFits(g, x)
                     : x->full_name() == g.full_name;
    if (match) return i;
  }
  return -1;
}

TEST(SchemaExtensions, MatchTheGoldenTable) {
  MismatchList out;
  std::map<std::string, int> census;
  // Kept across all files, because an extension number must be unique per extendee wherever it is
  // declared. The same number on two different extendees is fine.
  std::map<std::string, std::set<int>> numbers;
  for (const GoldenFile& gf : Golden().files) {
    const FileDescriptor* f = Pool()->FindFileByName(gf.path);
    if (!f) continue;  // reported by SchemaFiles
    std::vector<bool> used(f->extension_count(), false);
    for (const GoldenExtension& g : gf.extensions) {
      int found = MatchExtension(gf, g, f, used);
      if (found < 0) {
        out.Add(gf.path,
                "no extension matches " + g.full_name + " on " + g.extendee,
                g.line);
        continue;
      }
      used[found] = true;
      // Named rows were matched by name only, so this is where their number, type and other
      // properties are checked. The real position is passed in as well.
      CompareExtension(g, f->extension(found), found, &out);
    }
    for (int i = 0; i < f->extension_count(); ++i) {
      const FieldDescriptor* x = f->extension(i);
      // Counts matched and unmatched extensions alike, so the census reflects what the pool holds.
      // The key is the extendee's short name, as in the golden census.
      ++census[x->containing_type()->name()];
      if (!numbers[x->containing_type()->full_name()]
               .insert(x->number())
               .second)
        out.Add(x->full_name(), "number " + std::to_string(x->number()) +
                                    " used twice on " +
                                    x->containing_type()->full_name());
      if (!used[i])
        out.Add(x->full_name(), "extension not in the golden table");
    }
  }
  // operator[] adds a zero entry for an extendee that has no extensions, which then reads as a
  // count of 0. The next loop is not misled by it, because such a key is present in the golden
  // census.
  for (const auto& c : Golden().census)
    if (census[c.first] != c.second)
      out.Add("census", c.first + " has " + std::to_string(census[c.first]) +
                            " extensions, expected " +
                            std::to_string(c.second));
  for (const auto& c : census)
    if (!Golden().census.count(c.first))
      out.Add("census", "unexpected extendee " + c.first);
  EXPECT_TRUE(out.empty()) << out;
}

TEST(SchemaExtensions, NamedOnesResolveByFullName) {
  struct Case {
    const char* name;
    const char* extendee;
    // A number may occur twice as long as the extendees differ: 134096400 is used once on
    // FieldOptions and once on MessageOptions.
    int number;
  } cases[] = {
      {"parlon.api.annotations.version_range", "google.protobuf.FieldOptions",
       134096400},
      {"parlon.api.annotations.latest_version",
       "google.protobuf.MessageOptions", 134096400},
      {"parlon.api.annotations.version_range_list",
       "google.protobuf.FieldOptions", 141473177},
      {"kesvar.location_qualifier", "google.protobuf.FieldOptions", 69646961},
      {"kesvar.msg_location_qualifier", "google.protobuf.MessageOptions",
       69646961},
      {"logs_proto.msg_id_type", "google.protobuf.MessageOptions", 21713708},
  };
  // The null checks use ASSERT because the lines after them dereference the pointers; the plain
  // comparisons use EXPECT so that later cases still run.
  for (const Case& c : cases) {
    const FieldDescriptor* x = Pool()->FindExtensionByName(c.name);
    ASSERT_NE(x, nullptr) << c.name;
    EXPECT_EQ(x->containing_type()->full_name(), c.extendee) << c.name;
    EXPECT_EQ(x->number(), c.number) << c.name;
    const Descriptor* extendee = Pool()->FindMessageTypeByName(c.extendee);
    ASSERT_NE(extendee, nullptr);
    // Looking up by extendee and number must lead back to the same descriptor that the name gave,
    // which ties both ways of finding an extension together.
    EXPECT_EQ(Pool()->FindExtensionByNumber(extendee, c.number), x) << c.name;
  }
}

// ---------------------------------------------------------------- options

// Checks that `options` sets exactly the fields of `allowed` (by name, all
// of which must be set) and carries no unknown (uninterpreted) options.
void CheckOptions(const std::string& where, const Message& options,
                  const std::set<std::string>& allowed, MismatchList* out) {
  // ListFields returns the fields that are set, including known extensions. Presence is what
  // counts, not the value: an explicit "deprecated = false" is reported where the row does not
  // mark the field deprecated, although CompareField sees no difference.
  const Reflection* r = options.GetReflection();
  std::vector<const FieldDescriptor*> set;
  r->ListFields(options, &set);
  std::set<std::string> present;
  for (const FieldDescriptor* f : set) {
    present.insert(f->name());
    if (!allowed.count(f->name()))
      out->Add(where, "sets option " +
                          (f->is_extension() ? f->full_name() : f->name()));
  }
  for (const std::string& name : allowed)
    if (!present.count(name)) out->Add(where, "does not set option " + name);
  if (r->GetUnknownFields(options).field_count() != 0)
    out->Add(where, "carries unknown option fields");
}

// The result is both a permission and a demand, because CheckOptions also reports allowed options
// that are not set. Without a row the set is empty, so every option on the field is reported.
std::set<std::string> FieldOptionsFor(const GoldenField* g) {
  std::set<std::string> allowed;
  if (g && g->deprecated) allowed.insert("deprecated");
  if (g && g->packed) allowed.insert("packed");
  return allowed;
}

// Enums and their values may carry no options at all, so even allow_alias is reported.
void WalkEnumOptions(const EnumDescriptor* e, MismatchList* out) {
  CheckOptions(e->full_name(), e->options(), {}, out);
  for (int i = 0; i < e->value_count(); ++i)
    CheckOptions(e->value(i)->full_name(), e->value(i)->options(), {}, out);
}

// Checks the message and everything declared inside it, depth first. A message without a golden
// row is still walked, with no options allowed.
void WalkMessageOptions(const Descriptor* d, MismatchList* out) {
  auto it = Golden().messages.find(d->full_name());
  const GoldenMessage* g =
      it == Golden().messages.end() ? nullptr : &it->second;
  std::set<std::string> allowed;
  if (g && g->map_entry) allowed.insert("map_entry");
  CheckOptions(d->full_name(), d->options(), allowed, out);
  for (int i = 0; i < d->field_count(); ++i) {
    // The row is found by position, as in CompareMessage. Fields past the end of the rows get null
    // and thus may carry no options.
    const GoldenField* gf =
        g && i < static_cast<int>(g->fields.size()) ? &g->fields[i] : nullptr;
    CheckOptions(d->field(i)->full_name(), d->field(i)->options(),
                 FieldOptionsFor(gf), out);
  }
  for (int i = 0; i < d->oneof_decl_count(); ++i)
    CheckOptions(d->oneof_decl(i)->full_name(), d->oneof_decl(i)->options(), {},
                 out);
  // The recursion also reaches the generated map entry messages, where the map_entry option is
  // expected if the golden row says so.
  for (int i = 0; i < d->nested_type_count(); ++i)
    WalkMessageOptions(d->nested_type(i), out);
  for (int i = 0; i < d->enum_type_count(); ++i)
    WalkEnumOptions(d->enum_type(i), out);
}

TEST(SchemaOptions, OnlyStandardOptionsAreSet) {
  MismatchList out;
  for (const GoldenFile& gf : Golden().files) {
    const FileDescriptor* f = Pool()->FindFileByName(gf.path);
    if (!f) continue;  // reported by SchemaFiles
    CheckOptions(gf.path, f->options(), {"optimize_for", "cc_enable_arenas"},
                 &out);
    for (int i = 0; i < f->message_type_count(); ++i)
      WalkMessageOptions(f->message_type(i), &out);
    for (int i = 0; i < f->enum_type_count(); ++i)
      WalkEnumOptions(f->enum_type(i), &out);
    for (int i = 0; i < f->extension_count(); ++i) {
      const FieldDescriptor* x = f->extension(i);
      // Starts empty, so an extension may carry nothing except "deprecated", and that only when a
      // row with its exact name asks for it.
      std::set<std::string> allowed;
      for (const GoldenExtension& g : gf.extensions)
        if (g.full_name == x->full_name() && g.deprecated)
          allowed.insert("deprecated");
      CheckOptions(x->full_name(), x->options(), allowed, &out);
    }
  }
  EXPECT_TRUE(out.empty()) << out;
}

}  // namespace
}  // namespace conformance
