/*
 * Converts between protobuf fields and CAL values in both directions. For a read, the path walk
 * yields a leaf as text with its wire kind and type name; the type name picks the conversion, and
 * the kind tells whether the text stands for raw bits or is to be read as a number. For a write,
 * the view resolves a path to a message, field and index, Set checks that these fit the kind of
 * assignment, and the field's C++ type then picks the conversion. The two directions take
 * different path syntaxes.
 */
#include "parlon/protocol/cal/runner/variables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "parlon/protocol/cal/runner/bool_type.h"
#include "parlon/protocol/cal/runner/double_type.h"
#include "parlon/protocol/cal/runner/int_type.h"
#include "parlon/protocol/cal/runner/number_text.h"
#include "parlon/protocol/cal/runner/string_type.h"
#include "util/task/status_builder.h"

namespace parlon {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;

// Set cuts exactly two characters for this suffix, so the two must change together.
constexpr char kAppendSuffix[] = "++";

// The bounds are int64_t so that the comparison happens before narrowing: 1 << 40 gives
// 2147483647, where a plain cast would give 0.
int32_t ClampToInt32(int64_t value) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value < kMin   ? kMin
                              : value > kMax ? kMax
                                             : value);
}

// Truncated toward zero; NaN gives 0 and values beyond the int32 range the
// nearest bound (a plain cast would be undefined for them).
int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// The raw bits of a varint or fixed leaf, whose text is their unsigned
// decimal form.
uint64_t RawBits(const FieldPathUtil::Leaf& leaf) {
  uint64_t bits = 0;
  // A varint or fixed leaf has text made by std::to_string, which parses back exactly; text that
  // is no number gives 0.
  if (!absl::SimpleAtoi(leaf.value, &bits)) return 0;
  return bits;
}

// A varint of -1 arrives as "18446744073709551615"; going through its bits restores the sign.
// Fixed leaves keep their unsigned text, so the fixed32 bits of -1.0f, 3212836864, clamp to
// 2147483647.
std::unique_ptr<BaseType> ReadInt(const FieldPathUtil::Leaf& leaf) {
  const int64_t value = leaf.kind == UnknownField::TYPE_VARINT
                            ? static_cast<int64_t>(RawBits(leaf))
                            : LeadingInteger(leaf.value);
  return std::make_unique<IntType>(ClampToInt32(value));
}

// Bits are taken as IEEE only when the wire width matches the type name. Otherwise the decimal
// text itself is the number: a fixed32 holding 0.5f gives 1056964608 when read as "double", and a
// varint of -1 gives about 1.8e19.
std::unique_ptr<BaseType> ReadDouble(const FieldPathUtil::Leaf& leaf) {
  if (leaf.kind == UnknownField::TYPE_FIXED64 && leaf.type_name == "double") {
    const uint64_t bits = RawBits(leaf);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return std::make_unique<DoubleType>(value);
  }
  if (leaf.kind == UnknownField::TYPE_FIXED32 && leaf.type_name == "float") {
    // Loses nothing, since the text of a fixed32 leaf is at most 4294967295.
    const uint32_t bits = static_cast<uint32_t>(RawBits(leaf));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return std::make_unique<DoubleType>(value);
  }
  return std::make_unique<DoubleType>(LeadingDouble(leaf.value));
}

// A varint keeps its low 32 bits instead of being clamped as in ReadInt: 4294967296 gives 0 here
// but 2147483647 there.
std::unique_ptr<BaseType> ReadEnum(const FieldPathUtil::Leaf& leaf) {
  if (leaf.kind == UnknownField::TYPE_VARINT) {
    return std::make_unique<IntType>(
        static_cast<int32_t>(static_cast<uint32_t>(RawBits(leaf))));
  }
  return std::make_unique<IntType>(TruncateToInt32(LeadingDouble(leaf.value)));
}

// How a converted value is written: appended, into one element of a
// repeated field, or into a singular field.
struct Target {
  Message* holder;
  const FieldDescriptor* field;
  // Negative when the path selects no element, which for a repeated field means the field as a
  // whole.
  int index;
  bool append;
};

// Takes the three Reflection setters of one C++ type and calls the one that fits. Reflection
// treats a singular call on a repeated field, or the reverse, as a fatal usage error, so Set must
// have checked the target first. Append is tested before is_repeated because an append target is
// repeated too but has no index.
template <typename T, typename Add, typename SetRepeated, typename SetOne>
void Write(const Target& target, T value, Add add, SetRepeated set_repeated,
           SetOne set_one) {
  const Reflection* reflection = target.holder->GetReflection();
  if (target.append) {
    (reflection->*add)(target.holder, target.field, value);
  } else if (target.field->is_repeated()) {
    (reflection->*set_repeated)(target.holder, target.field, target.index,
                                value);
  } else {
    (reflection->*set_one)(target.holder, target.field, value);
  }
}

// The conversion comes before the write in each case, so a value that can't be converted leaves
// the field's content as it was.
util::Status WriteConverted(const Target& target, const BaseType& value,
                            const std::string& path) {
  switch (target.field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      ASSIGN_OR_RETURN(int32_t v, value.AsInt());
      Write(target, v, &Reflection::AddInt32, &Reflection::SetRepeatedInt32,
            &Reflection::SetInt32);
      return util::Status();
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      // The value passes through 32 bits, so an int64 field can't receive anything outside the
      // int32 range here.
      ASSIGN_OR_RETURN(int32_t v, value.AsInt());
      Write(target, int64_t{v}, &Reflection::AddInt64,
            &Reflection::SetRepeatedInt64, &Reflection::SetInt64);
      return util::Status();
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      ASSIGN_OR_RETURN(double v, value.AsDouble());
      Write(target, v, &Reflection::AddDouble, &Reflection::SetRepeatedDouble,
            &Reflection::SetDouble);
      return util::Status();
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      ASSIGN_OR_RETURN(double v, value.AsDouble());
      Write(target, static_cast<float>(v), &Reflection::AddFloat,
            &Reflection::SetRepeatedFloat, &Reflection::SetFloat);
      return util::Status();
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      ASSIGN_OR_RETURN(bool v, value.AsBool());
      Write(target, v, &Reflection::AddBool, &Reflection::SetRepeatedBool,
            &Reflection::SetBool);
      return util::Status();
    }
    // Fields declared as bytes have this C++ type as well.
    case FieldDescriptor::CPPTYPE_STRING: {
      ASSIGN_OR_RETURN(std::string v, value.AsString());
      Write(target, std::move(v), &Reflection::AddString,
            &Reflection::SetRepeatedString, &Reflection::SetString);
      return util::Status();
    }
    // Unsigned integers, enums and messages end here, although Get can read an enum.
    default:
      return util::InvalidArgumentError("Can't set variable " + path +
                                        "of unsupported wire type " +
                                        target.field->cpp_type_name());
  }
}

}  // namespace

Variables::Variables(ParamsView* view) : view_(view) {}

util::StatusOr<std::unique_ptr<BaseType>> Variables::Get(
    const std::string& path) {
  if (absl::EndsWith(path, kAppendSuffix)) {
    return util::InvalidArgumentError(
        "Array append is not defined for rvalues");
  }
  ASSIGN_OR_RETURN(FieldPathUtil::Leaf leaf,
                   field_path_util_.GetValueForPath(view_, path));
  const std::string& type = leaf.type_name;
  if (type == "int32" || type == "int64") return ReadInt(leaf);
  if (type == "double" || type == "float") return ReadDouble(leaf);
  if (type == "bool") {
    // Compared as a double, not truncated first, so "0.5" is true.
    return std::unique_ptr<BaseType>(
        BoolType::New(LeadingDouble(leaf.value) != 0));
  }
  if (type == "string") {
    return std::unique_ptr<BaseType>(StringType::New(std::move(leaf.value)));
  }
  if (type == "enum") return ReadEnum(leaf);
  // The type name is judged only after the walk, so a path that can't be read reports its own
  // failure first.
  return util::InvalidArgumentError("Unreadable proto field type " + type +
                                    " for variable " + path);
}

util::Status Variables::Set(const std::string& path, const BaseType& value) {
  std::string field_path = path;
  const bool append = absl::EndsWith(field_path, kAppendSuffix);
  if (append) field_path.resize(field_path.size() - 2);
  // Tested after the suffix is cut, so a path ending in ".SIZE++" is refused too.
  if (absl::EndsWith(field_path, ".SIZE")) {
    return util::InvalidArgumentError(
        "Can't assign values to the size of an array");
  }

  Target target{nullptr, nullptr, -1, append};
  // The share keeps the parameter's message alive while it is written.
  ASSIGN_OR_RETURN(std::shared_ptr<Message> share,
                   view_->GetMutableByPath(field_path, &target.holder,
                                           &target.field, &target.index));
  const bool repeated = target.field->is_repeated();
  // Appending needs the repeated field as a whole: a path that already selects an element, such as
  // "items[0]++", is refused like a singular field.
  if (append && (!repeated || target.index >= 0)) {
    return util::InvalidArgumentError(
        "Requested array append on non-repeated field " + field_path);
  }
  if (!append && repeated && target.index < 0) {
    return util::InvalidArgumentError(
        "Can't assign to repeated field without an index: " + path);
  }
  return WriteConverted(target, value, path);
}

}  // namespace parlon
