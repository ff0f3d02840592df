/*
 * Sets and checks message fields from short text lines through protobuf reflection. A line is
 * split at its first operator and its dotted path is cut into segments; for a field, all segments
 * but the last are walked through message fields and the last names the field itself, while an @
 * check walks them all. Results come back as text, empty for success and a description otherwise.
 * Checking leaves the message as it is, whereas assigning creates singular sub-messages on the
 * way, and a repeated element has to be appended before a path can enter it.
 */
#include "reflect_path.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "hex_text.h"

namespace conformance {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// One step of a path: "a[2].b" becomes {a, 2} and {b, -1}.
struct Segment {
  std::string name;
  int index = -1;  // -1: no [i]
};

bool ParseSegments(const std::string& path, std::vector<Segment>* out) {
  out->clear();
  // An empty path means the root message, which @ checks need; callers that want a field reject
  // the empty list themselves.
  if (path.empty()) return true;
  size_t start = 0;
  // The bound includes the end of the text so that a trailing dot, as in "a.", yields an empty
  // part and is refused below.
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(
        start, dot == std::string::npos ? std::string::npos : dot - start);
    Segment s;
    size_t bracket = part.find('[');
    if (bracket != std::string::npos) {
      if (part.back() != ']') return false;
      s.index = std::atoi(part.c_str() + bracket + 1);
      part = part.substr(0, bracket);
    }
    if (part.empty()) return false;
    s.name = part;
    out->push_back(s);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

const FieldDescriptor* FieldNamed(const Message& m, const std::string& name,
                                  std::string* error) {
  // The lookup uses the field name as written in the schema; on failure `error` is set and the
  // callers pass it on.
  const FieldDescriptor* f = m.GetDescriptor()->FindFieldByName(name);
  if (!f) *error = m.GetDescriptor()->full_name() + " has no field " + name;
  return f;
}

// Walks all segments (through message fields) for reading.
const Message* WalkConst(const Message& root,
                         const std::vector<Segment>& segments,
                         std::string* error) {
  const Message* m = &root;
  for (const Segment& s : segments) {
    const FieldDescriptor* f = FieldNamed(*m, s.name, error);
    if (!f) return nullptr;
    if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
      *error = s.name + " is not a message field";
      return nullptr;
    }
    const Reflection* r = m->GetReflection();
    if (f->is_repeated()) {
      if (s.index < 0 || s.index >= r->FieldSize(*m, f)) {
        *error = s.name + "[" + std::to_string(s.index) + "] does not exist";
        return nullptr;
      }
      m = &r->GetRepeatedMessage(*m, f, s.index);
    } else {
      // An unset sub-message reads as its default instance, so the walk goes on and a check such
      // as "a.b~0" can still pass when `a` is absent.
      m = &r->GetMessage(*m, f);
    }
  }
  return m;
}

// Walks all segments for writing, creating singular sub-messages.
Message* WalkMutable(Message* root, const std::vector<Segment>& segments,
                     std::string* error) {
  Message* m = root;
  for (const Segment& s : segments) {
    const FieldDescriptor* f = FieldNamed(*m, s.name, error);
    if (!f) return nullptr;
    if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
      *error = s.name + " is not a message field";
      return nullptr;
    }
    const Reflection* r = m->GetReflection();
    if (f->is_repeated()) {
      // Elements are not created here: "items+={}" has to come before "items[0].x=1".
      if (s.index < 0 || s.index >= r->FieldSize(*m, f)) {
        *error = s.name + "[" + std::to_string(s.index) + "] does not exist";
        return nullptr;
      }
      m = r->MutableRepeatedMessage(m, f, s.index);
    } else {
      // This also marks the sub-message as present and, inside a oneof, clears the member set
      // before. Those made before a later segment fails stay in the message.
      m = r->MutableMessage(m, f);
    }
  }
  return m;
}

// Strips the outer quotes and turns \xHH into one byte. Other backslashes are kept as they are, so
// "\n" gives two characters, and a quote inside the text needs no escape.
bool Unquote(const std::string& text, std::string* out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    return false;
  out->clear();
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && i + 4 < text.size() + 1 && text[i + 1] == 'x') {
      std::string byte;
      if (!hex_text::parse(text.substr(i + 2, 2), &byte) || byte.size() != 1)
        return false;
      *out += byte;
      // The loop's own step adds the fourth character of the escape.
      i += 3;
    } else {
      *out += text[i];
    }
  }
  return true;
}

// Renders unknown fields in the order the set holds them, as in "5:v1,6:f32=7". The number and
// wire type are both part of the text, so a check fails if either differs.
std::string UnknownText(const UnknownFieldSet& set) {
  std::string out;
  for (int i = 0; i < set.field_count(); ++i) {
    const UnknownField& u = set.field(i);
    if (!out.empty()) out += ',';
    out += std::to_string(u.number()) + ":";
    switch (u.type()) {
      case UnknownField::TYPE_VARINT:
        out += "v" + std::to_string(u.varint());
        break;
      case UnknownField::TYPE_FIXED32:
        out += "f32=" + std::to_string(u.fixed32());
        break;
      case UnknownField::TYPE_FIXED64:
        out += "f64=" + std::to_string(u.fixed64());
        break;
      case UnknownField::TYPE_LENGTH_DELIMITED: {
        std::string hex = hex_text::of(u.length_delimited());
        std::string packed;
        // Spaces are dropped so that each payload is one unbroken run of digits.
        for (char c : hex)
          if (c != ' ') packed += c;
        out += "len=" + packed;
        break;
      }
      case UnknownField::TYPE_GROUP:
        // The contents of a group are not rendered, so a check sees only that the group is there.
        out += "group";
        break;
    }
  }
  return out;
}

// Whether the field's value (element `index` when repeated) is V.
bool ValueMatches(const Message& m, const FieldDescriptor* f, int index,
                  const std::string& v, std::string* actual) {
  *actual = FieldValueText(m, f, index);
  const Reflection* r = m.GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // Contents are not compared; inner fields need expectations with longer paths.
      return v == "{}";
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string want;
      // Compares decoded bytes and not `actual`, which holds the raw bytes between quotes without
      // escapes.
      std::string have =
          index < 0 ? r->GetString(m, f) : r->GetRepeatedString(m, f, index);
      return Unquote(v, &want) && want == have;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
      char* end = nullptr;
      double want = std::strtod(v.c_str(), &end);
      // The value read goes through its printed form, so a float has to be written with up to nine
      // significant digits: 0.1f prints as 0.100000001 and "0.1" does not match it. NaN matches
      // nothing.
      double have = std::strtod(actual->c_str(), nullptr);
      return *end == '\0' && want == have;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      int number = index < 0 ? r->GetEnumValue(m, f)
                             : r->GetRepeatedEnumValue(m, f, index);
      // "#7" compares by number, which also works for a number the enum does not name.
      if (!v.empty() && v[0] == '#') return number == std::atoi(v.c_str() + 1);
      const EnumValueDescriptor* e = f->enum_type()->FindValueByNumber(number);
      return e && e->name() == v;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      return *actual == v;
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: {
      char* end = nullptr;
      // strtoull sets errno on overflow but does not clear it, so an older error would otherwise
      // fail a good value.
      errno = 0;
      unsigned long long want = std::strtoull(v.c_str(), &end, 10);
      // Comparing the full 64-bit number as text keeps 4294967297 from matching a 32-bit field
      // that holds 1, and lets "007" match 7.
      return *end == '\0' && errno == 0 && std::to_string(want) == *actual;
    }
    default: {
      char* end = nullptr;
      errno = 0;
      long long want = std::strtoll(v.c_str(), &end, 10);
      return *end == '\0' && errno == 0 && std::to_string(want) == *actual;
    }
  }
}

}  // namespace

std::string FieldValueText(const Message& m, const FieldDescriptor* f,
                           int index) {
  const Reflection* r = m.GetReflection();
  // An index of 0 or more reads that element of a repeated field, and a negative one reads a
  // singular field. The caller has to choose the form that fits the field and stay within its
  // size, as reflection does not accept a mismatch.
  bool rep = index >= 0;
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return std::to_string(rep ? r->GetRepeatedInt32(m, f, index)
                                : r->GetInt32(m, f));
    case FieldDescriptor::CPPTYPE_INT64:
      return std::to_string(rep ? r->GetRepeatedInt64(m, f, index)
                                : r->GetInt64(m, f));
    case FieldDescriptor::CPPTYPE_UINT32:
      return std::to_string(rep ? r->GetRepeatedUInt32(m, f, index)
                                : r->GetUInt32(m, f));
    case FieldDescriptor::CPPTYPE_UINT64:
      return std::to_string(rep ? r->GetRepeatedUInt64(m, f, index)
                                : r->GetUInt64(m, f));
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      char buf[64];
      // 17 significant digits for a double, and 9 for a float below, are enough for the printed
      // text to give back the same value.
      std::snprintf(
          buf, sizeof buf, "%.17g",
          rep ? r->GetRepeatedDouble(m, f, index) : r->GetDouble(m, f));
      return buf;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.9g",
                    rep ? r->GetRepeatedFloat(m, f, index) : r->GetFloat(m, f));
      return buf;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      return (rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f))
                 ? "true"
                 : "false";
    case FieldDescriptor::CPPTYPE_STRING:
      return "\"" +
             (rep ? r->GetRepeatedString(m, f, index) : r->GetString(m, f)) +
             "\"";
    case FieldDescriptor::CPPTYPE_ENUM: {
      int number =
          rep ? r->GetRepeatedEnumValue(m, f, index) : r->GetEnumValue(m, f);
      const EnumValueDescriptor* e = f->enum_type()->FindValueByNumber(number);
      // A number without a name prints as "#N", the form that matching and assigning also accept.
      return e ? e->name() : "#" + std::to_string(number);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return "{}";
  }
  return "?";
}

std::string CheckExpectation(const Message& message,
                             const std::string& expectation) {
  // The first operator wins, so the value may contain others: "kind=#3" splits into "kind" and
  // "#3", and "@unknown=5:f32=7" keeps "5:f32=7" whole.
  size_t op = expectation.find_first_of("=~#");
  if (op == std::string::npos || op == 0)
    return "malformed expectation " + expectation;
  char kind = expectation[op];
  std::string path = expectation.substr(0, op);
  std::string value = expectation.substr(op + 1);

  std::string special;
  size_t at = path.find('@');
  if (at != std::string::npos) {
    special = path.substr(at + 1);
    // Drops the dot before the @ as well: "a.b.@unknown" leaves "a.b", and a leading @ leaves the
    // root.
    path = at == 0 ? "" : path.substr(0, at - 1);
  }
  std::vector<Segment> segments;
  if (!ParseSegments(path, &segments)) return "malformed path " + path;

  std::string error;
  if (!special.empty()) {
    const Message* m = WalkConst(message, segments, &error);
    if (!m) return error;
    // An empty value here expects no unknown fields at all.
    if (special == "unknown") {
      std::string have = UnknownText(m->GetReflection()->GetUnknownFields(*m));
      return have == value
                 ? ""
                 : "unknown fields '" + have + "', expected '" + value + "'";
    }
    if (special == "initialized") {
      std::string have = m->IsInitialized() ? "true" : "false";
      return have == value ? "" : "initialized " + have + ", expected " + value;
    }
    // True only when the text begins with "oneof:", whose six characters are then cut off to get
    // the name.
    if (special.rfind("oneof:", 0) == 0) {
      const auto* oneof =
          m->GetDescriptor()->FindOneofByName(special.substr(6));
      if (!oneof) return "no oneof " + special.substr(6);
      const FieldDescriptor* set =
          m->GetReflection()->GetOneofFieldDescriptor(*m, oneof);
      // "-" stands for a oneof with no member set, so a check can expect that too.
      std::string have = set ? set->name() : "-";
      return have == value ? ""
                           : "oneof set to " + have + ", expected " + value;
    }
    return "unknown check @" + special;
  }

  if (segments.empty()) return "empty path";
  // The last segment is held back because it may be a scalar, which the walk would refuse.
  Segment last = segments.back();
  segments.pop_back();
  const Message* m = WalkConst(message, segments, &error);
  if (!m) return error;
  const FieldDescriptor* f = FieldNamed(*m, last.name, &error);
  if (!f) return error;
  const Reflection* r = m->GetReflection();

  if (kind == '#') {
    if (!f->is_repeated()) return last.name + " is not repeated";
    int size = r->FieldSize(*m, f);
    return std::to_string(size) == value
               ? ""
               : last.name + " holds " + std::to_string(size) + ", expected " +
                     value;
  }
  std::string actual;
  if (f->is_repeated()) {
    // Elements have no presence of their own, so "~" means nothing for them, and a whole list
    // cannot be compared at once.
    if (kind != '=' || last.index < 0)
      return "use NAME[i]=V or NAME#N for repeated " + last.name;
    if (last.index >= r->FieldSize(*m, f))
      return last.name + "[" + std::to_string(last.index) + "] does not exist";
    return ValueMatches(*m, f, last.index, value, &actual)
               ? ""
               : expectation + ": reads " + actual;
  }
  // "=" demands a present field and "~" an absent one whose default then has to match. An unset
  // int32 with default 0 passes "n~0" but fails "n=0", even though both read 0.
  bool present = r->HasField(*m, f);
  if (kind == '=' && !present) return last.name + " is not present";
  if (kind == '~' && present) return last.name + " is present";
  return ValueMatches(*m, f, -1, value, &actual)
             ? ""
             : expectation + ": reads " + actual;
}

std::string SetFieldFromText(Message* m, const FieldDescriptor* f,
                             const std::string& v) {
  // The text is checked before the field is touched, so a refused value leaves the field
  // unchanged. Repeated fields gain one element per call and singular ones are overwritten.
  const Reflection* r = m->GetReflection();
  bool rep = f->is_repeated();
  char* end = nullptr;
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // Only an empty message can be given: it becomes a new element or marks the field as
      // present, and inner fields are set by later assignments.
      if (v != "{}") return "message fields take {}";
      if (rep)
        r->AddMessage(m, f);
      else
        r->MutableMessage(m, f);
      return "";
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string s;
      if (!Unquote(v, &s)) return "strings are quoted: " + v;
      if (rep)
        r->AddString(m, f, s);
      else
        r->SetString(m, f, s);
      return "";
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      if (v != "true" && v != "false") return "bool takes true or false";
      if (rep)
        r->AddBool(m, f, v == "true");
      else
        r->SetBool(m, f, v == "true");
      return "";
    case FieldDescriptor::CPPTYPE_ENUM: {
      int number = 0;
      // "#N" skips the name lookup, so numbers the enum does not declare can be given.
      if (!v.empty() && v[0] == '#') {
        number = std::atoi(v.c_str() + 1);
      } else {
        const EnumValueDescriptor* e = f->enum_type()->FindValueByName(v);
        if (!e) return f->enum_type()->full_name() + " has no value " + v;
        number = e->number();
      }
      if (rep)
        r->AddEnumValue(m, f, number);
      else
        r->SetEnumValue(m, f, number);
      return "";
    }
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
      double d = std::strtod(v.c_str(), &end);
      // The number has to reach the end of the text, so "1.5x" is refused.
      if (*end != '\0') return "not a number: " + v;
      if (f->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
        if (rep)
          r->AddDouble(m, f, d);
        else
          r->SetDouble(m, f, d);
      } else {
        if (rep)
          r->AddFloat(m, f, static_cast<float>(d));
        else
          r->SetFloat(m, f, static_cast<float>(d));
      }
      return "";
    }
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: {
      unsigned long long u = std::strtoull(v.c_str(), &end, 10);
      if (*end != '\0') return "not a number: " + v;
      if (f->cpp_type() == FieldDescriptor::CPPTYPE_UINT32) {
        if (rep)
          r->AddUInt32(m, f, static_cast<uint32_t>(u));
        else
          r->SetUInt32(m, f, static_cast<uint32_t>(u));
      } else {
        if (rep)
          r->AddUInt64(m, f, u);
        else
          r->SetUInt64(m, f, u);
      }
      return "";
    }
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64: {
      long long i = std::strtoll(v.c_str(), &end, 10);
      if (*end != '\0') return "not a number: " + v;
      if (f->cpp_type() == FieldDescriptor::CPPTYPE_INT32) {
        if (rep)
          r->AddInt32(m, f, static_cast<int32_t>(i));
        else
          r->SetInt32(m, f, static_cast<int32_t>(i));
      } else {
        if (rep)
          r->AddInt64(m, f, i);
        else
          r->SetInt64(m, f, i);
      }
      return "";
    }
  }
  return "unsupported field";
}

std::string ApplyAssignment(Message* message, const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0)
    return "malformed assignment " + assignment;
  // In "items+=3" the "=" is at 6 and the "+" before it is cut from the path. The test for
  // position 0 above keeps this index in range.
  bool append = assignment[eq - 1] == '+';
  std::string path = assignment.substr(0, append ? eq - 1 : eq);
  std::string value = assignment.substr(eq + 1);
  std::vector<Segment> segments;
  // "+=3" has an empty path, which parses but names no field, so it is refused here.
  if (!ParseSegments(path, &segments) || segments.empty())
    return "malformed path " + path;
  Segment last = segments.back();
  segments.pop_back();
  std::string error;
  Message* m = WalkMutable(message, segments, &error);
  if (!m) return error;
  const FieldDescriptor* f = FieldNamed(*m, last.name, &error);
  if (!f) return error;
  // The operator has to fit the field, because an existing element or list cannot be replaced by
  // "=". By now the parents on the path have been created, even if this returns an error.
  if (f->is_repeated() != append)
    return append ? last.name + " is not repeated"
                  : "use += for repeated " + last.name;
  return SetFieldFromText(m, f, value);
}

}  // namespace conformance
