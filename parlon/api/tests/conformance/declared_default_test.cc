// For every field whose unset value is not the type's zero (declared_
// defaults.txt): a new message reads the default without the field being
// present, a set makes it present, and Clear/ClearField restore the default.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include "hex_text.h"
#include "mismatch_list.h"
#include "reflect_path.h"
#include "table_rows.h"

namespace conformance {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// A valid value of the field's type other than `value` (table text).
std::string OtherValue(const FieldDescriptor* f, const std::string& value) {
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_BOOL:
      return value == "true" ? "false" : "true";
    case FieldDescriptor::CPPTYPE_STRING:
      // The quotes belong to the table's text form of a string.
      return "\"other\"";
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT:
      // The result has six decimals: "1.5" becomes "2.000000".
      return std::to_string(std::strtod(value.c_str(), nullptr) + 0.5);
    case FieldDescriptor::CPPTYPE_ENUM:
      // Picks the first name that differs; an enum with a single value has no other, so the given
      // one comes back.
      for (int i = 0; i < f->enum_type()->value_count(); ++i)
        if (f->enum_type()->value(i)->name() != value)
          return f->enum_type()->value(i)->name();
      return value;
    default:
      // The remaining types are treated as decimal integers, so "8000" becomes "8001".
      return std::to_string(std::strtoll(value.c_str(), nullptr, 10) + 1);
  }
}

void Expect(const Message& m, const std::string& check,
            const std::string& where, MismatchList* out) {
  // An empty result means the expectation holds. In the checks built below, "name~value" is used
  // where the field is unset and reads value, "name=value" where it is present with it.
  std::string problem = CheckExpectation(m, check);
  if (!problem.empty()) out->Add(where, problem);
}

// Takes one field through its states on a single message: new, set to another value, cleared as a
// whole, cleared alone, and set to the default, then parses the expected bytes into a second
// message. Failed expectations are recorded and the row goes on; it stops early where the later
// steps would have nothing to work with. The caller must have checked that there are four cells.
void RunRow(const TableRow& row, MismatchList* out) {
  const std::string& type = row.cells[0];
  const std::string& name = row.cells[1];
  const std::string& value = row.cells[2];
  const std::string where =
      "line " + std::to_string(row.line) + " " + type + "." + name;
  std::string hex;
  if (!hex_text::parse(row.cells[3], &hex)) return out->Add(where, "bad hex");
  auto m = NewMessageOfType(type);
  if (!m) return out->Add(where, "type not found by name");
  const FieldDescriptor* f = m->GetDescriptor()->FindFieldByName(name);
  if (!f) return out->Add(where, "no such field");

  Expect(*m, name + "~" + value, where + " (new)", out);
  // The default is supplied on reading, so an unset field must add no bytes.
  if (m->ByteSizeLong() != 0)
    out->Add(where, "a new message is not empty on the wire");

  std::string other = OtherValue(f, value);
  std::string problem = SetFieldFromText(m.get(), f, other);
  if (!problem.empty()) return out->Add(where, problem);
  Expect(*m, name + "=" + other, where + " (set)", out);
  if (m->ByteSizeLong() == 0) out->Add(where, "a set field is not written");

  m->Clear();
  Expect(*m, name + "~" + value, where + " (Clear)", out);
  if (m->ByteSizeLong() != 0)
    out->Add(where, "a cleared message is not empty on the wire");

  // Clear has just emptied the message, so the field is set again to give ClearField something to
  // undo. The same text was accepted above, so the result is not checked again.
  SetFieldFromText(m.get(), f, other);
  m->GetReflection()->ClearField(m.get(), f);
  Expect(*m, name + "~" + value, where + " (ClearField)", out);

  // Setting the default explicitly must still make the field present and write it, which is what
  // separates this state from an unset field.
  SetFieldFromText(m.get(), f, value);
  Expect(*m, name + "=" + value, where + " (set to the default)", out);
  // The partial calls skip the check for required fields, since this one field is all that is set.
  std::string bytes = m->SerializePartialAsString();
  if (bytes != hex)
    out->Add(where, "set to the default writes '" + hex_text::of(bytes) +
                        "', expected '" + hex_text::of(hex) + "'");
  auto back = NewMessageOfType(type);
  // Parses the table's bytes rather than the ones just written, so reading is checked
  // independently of writing.
  if (!back->ParsePartialFromString(hex))
    return out->Add(where, "the hex does not parse");
  Expect(*back, name + "=" + value, where + " (parsed)", out);
}

TEST(DeclaredDefaults, ReadWhileUnsetAndComeBackAfterClear) {
  std::vector<TableRow> rows =
      ReadTableRows(CONFORMANCE_DATA_DIR "/declared_defaults.txt");
  // Without this, a table that yields no rows would pass with nothing tested.
  ASSERT_FALSE(rows.empty());
  MismatchList out;
  for (const TableRow& row : rows) {
    // RunRow indexes cells 0 to 3 without checking, so short rows must be stopped here.
    if (row.cells.size() != 4) {
      out.Add("line " + std::to_string(row.line), "needs 4 cells");
      continue;
    }
    RunRow(row, &out);
  }
  EXPECT_TRUE(out.empty()) << out;
}

}  // namespace
}  // namespace conformance
