/*
 * Resolves a dotted path to one leaf of a parameter by looking only at wire data. GetValueForPath
 * splits the path, finds the parameter that its leading pieces name, serialises it and hands the
 * remaining pieces to GetValueFromFieldSet. That walk picks one field per piece by occurrence, by
 * map key or by number, and parses its bytes as the next level until the last piece, whose field
 * becomes text. The type name only travels along in the result; giving the text a meaning is left
 * to the caller.
 */
#include "parlon/protocol/common/field_path_utils.h"

#include <memory>
#include <string>
#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "parlon/api/protobuf.pb.h"
#include "re2/re2.h"
#include "util/task/status_builder.h"

namespace parlon {

namespace {

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// The part forms, compiled once for the whole process (a function-local
// static is initialised thread-safely).
const RE2& IndexedForm() {
  // The pattern is never deleted, so it stays usable while other statics are destroyed at exit.
  static const RE2* const form = new RE2(R"((\d+)\[(\d+)\])");
  return *form;
}
const RE2& KeyedForm() {
  // Keys are limited to letters, digits and underscores; a key such as "a-b" matches no form and
  // fails as an unparsable field number.
  static const RE2* const form = new RE2(R"((\d+)\[(\w+)\])");
  return *form;
}
const RE2& FunctionForm() {
  static const RE2* const form = new RE2(R"((\d+)\{(\w+)\})");
  return *form;
}

// The pointer refers into `set` and is valid only while that set is neither changed nor destroyed.
util::StatusOr<const UnknownField*> FindOccurrence(const UnknownFieldSet& set,
                                                   int number, int n) {
  const int position = FieldPathUtil::FindNthFieldIndexByNumber(set, number, n);
  if (position < 0) {
    return util::OutOfRangeError("Invalid index for this repeated field");
  }
  return &set.field(position);
}

// The occurrence of field `number` that, read as a map entry, has a field 1
// whose text is `key`.
util::StatusOr<const UnknownField*> FindMapEntry(const UnknownFieldSet& set,
                                                 int number,
                                                 const std::string& key) {
  for (int i = 0; i < set.field_count(); ++i) {
    const UnknownField& candidate = set.field(i);
    if (candidate.number() != number) continue;
    UnknownFieldSet entry;
    // One occurrence that is not a parsable message fails the whole search, even if a later one
    // holds the key. The type is tested first because length_delimited() may only be called on
    // that type.
    if (candidate.type() != UnknownField::TYPE_LENGTH_DELIMITED ||
        !entry.ParseFromString(candidate.length_delimited())) {
      return util::InvalidArgumentError(
          "num didn't correspond to a string or message field");
    }
    for (int j = 0; j < entry.field_count(); ++j) {
      if (entry.field(j).number() != 1) continue;
      ASSIGN_OR_RETURN(std::string text,
                       FieldPathUtil::FieldToStringValue(entry.field(j)));
      // The first match wins over later duplicates. The result points into `set`, not into
      // `entry`, which ends with this iteration.
      if (text == key) return &candidate;
    }
  }
  return util::InvalidArgumentError("Key does not exist in map");
}

// Counts wire occurrences: a packed repeated field is one length-delimited record and counts as
// one.
int CountFields(const UnknownFieldSet& set, int number) {
  int count = 0;
  for (int i = 0; i < set.field_count(); ++i) {
    if (set.field(i).number() == number) ++count;
  }
  return count;
}

}  // namespace

// The factory is built from descriptors_, so that member must stay declared before factory_.
FieldPathUtil::FieldPathUtil()
    : descriptors_(google::protobuf::DescriptorPool::generated_pool()),
      factory_(descriptors_) {}

// For "cal.root.2.5[1]:int32" the type is "int32" and the pieces become cal, root, 2 and 5[1]. If
// "cal" names no parameter but "cal.root" does, the walk starts at index 2: part 2 enters the
// wrapper's value and 5[1] picks the second occurrence of field 5.
util::StatusOr<FieldPathUtil::Leaf> FieldPathUtil::GetValueForPath(
    ParamsView* view, const std::string& path) const {
  std::vector<std::string> pieces =
      absl::StrSplit(path, '.', absl::SkipEmpty());
  if (pieces.size() < 2) {
    return util::InvalidArgumentError(
        "Path field should contain atleast two parts. One for "
        " namespace and the other for path: " +
        path);
  }
  // Only the last piece is stripped and split at ":"; with empty parts skipped, ":int32" alone
  // counts as having no leaf data.
  const std::vector<std::string> leaf_parts = absl::StrSplit(
      absl::StripAsciiWhitespace(pieces.back()), ':', absl::SkipEmpty());
  if (leaf_parts.size() < 2) {
    return util::InvalidArgumentError("No leaf data provided");
  }
  pieces.back() = leaf_parts[0];

  // The shortest leading run of pieces that names a parameter.
  std::shared_ptr<const api::Protobuf> param;
  size_t name_pieces = 0;
  std::string name;
  while (param == nullptr && name_pieces < pieces.size()) {
    if (name_pieces > 0) name += ".";
    name += pieces[name_pieces++];
    util::StatusOr<std::shared_ptr<const api::Protobuf>> found =
        view->GetUnparsedMessage(name);
    // Any lookup failure just means that a longer name is tried; its own error is not reported.
    if (found.ok()) param = *std::move(found);
  }
  // Without a parameter the walk would start past the last piece.
  const size_t walk_from = param != nullptr ? name_pieces : pieces.size() + 1;

  // Without a parameter the empty bytes parse to an empty set, and the failure comes from the
  // bounds check of the walk: four pieces report index 5, while a name that uses up all four
  // reports 4.
  const std::string bytes =
      param != nullptr ? param->SerializeAsString() : std::string();
  UnknownFieldSet set;
  RETURN_IF_ERROR(ParseUnknownSet(bytes, &set));
  ASSIGN_OR_RETURN(Leaf leaf, GetValueFromFieldSet(
                                  set, pieces, static_cast<int>(walk_from)));
  leaf.type_name = leaf_parts[1];
  return leaf;
}

int FieldPathUtil::FindNthFieldIndexByNumber(const UnknownFieldSet& set,
                                             int number, int n) {
  for (int i = 0; i < set.field_count(); ++i) {
    // The && keeps n from counting down on other fields. For fields numbered 3, 4, 3 and a search
    // for number 3 with n = 1, position 0 lowers n to 0, position 1 is passed over and position 2
    // is returned.
    if (set.field(i).number() == number && n-- == 0) return i;
  }
  return -1;
}

util::StatusOr<FieldPathUtil::Leaf> FieldPathUtil::GetValueFromFieldSet(
    const UnknownFieldSet& set, const std::vector<std::string>& parts,
    int parts_index) {
  if (parts_index < 0 || static_cast<size_t>(parts_index) >= parts.size()) {
    return util::InvalidArgumentError("parts_index out of bound: " +
                                      std::to_string(parts_index));
  }
  // A loop rather than recursion: the depth is the server's to choose. Only
  // the level parsed last is kept; a group lives inside it.
  UnknownFieldSet owned;
  const UnknownFieldSet* current = &set;
  // Needs no end condition: the last part returns from inside the loop, so parts[index] stays in
  // range.
  for (size_t index = parts_index;; ++index) {
    const std::string& part = parts[index];
    int number = 0;
    int occurrence = 0;
    std::string word;
    const UnknownField* field = nullptr;
    // The index form must be tried before the key form, because \w matches digits too: "9[7]" is
    // occurrence 7, not key "7". An index too large for int fails this match and falls through to
    // the key form.
    if (RE2::FullMatch(part, IndexedForm(), &number, &occurrence)) {
      ASSIGN_OR_RETURN(field, FindOccurrence(*current, number, occurrence));
    } else if (RE2::FullMatch(part, KeyedForm(), &number, &word)) {
      ASSIGN_OR_RETURN(field, FindMapEntry(*current, number, word));
    } else if (RE2::FullMatch(part, FunctionForm(), &number, &word)) {
      if (word != "SIZE") {
        return util::InvalidArgumentError("Invalid function name: " + word);
      }
      // Marked as a varint so that readers take the count as an integer. A field that is absent
      // gives 0 rather than an error.
      return Leaf{std::to_string(CountFields(*current, number)),
                  UnknownField::TYPE_VARINT, std::string()};
    } else if (absl::SimpleAtoi(part, &number)) {
      // A bare number means occurrence 0. SimpleAtoi accepts a sign, so "-1" parses but finds no
      // field and gives OUT_OF_RANGE.
      ASSIGN_OR_RETURN(field, FindOccurrence(*current, number, 0));
    } else {
      return util::InvalidArgumentError("Unable to parse the field_number: " +
                                        part);
    }

    if (index + 1 == parts.size()) {
      ASSIGN_OR_RETURN(std::string text, FieldToStringValue(*field));
      return Leaf{std::move(text), field->type(), std::string()};
    }
    switch (field->type()) {
      case UnknownField::TYPE_LENGTH_DELIMITED: {
        // `field` may live in `owned`: parse before replacing it.
        UnknownFieldSet next;
        // The wire does not tell a string from a message, so descending into a string either fails
        // here or walks whatever fields its bytes happen to form.
        RETURN_IF_ERROR(ParseUnknownSet(field->length_delimited(), &next));
        // The previous level moves into `next` and is freed at the end of this case, so `field`
        // must not be used after the swap.
        owned.Swap(&next);
        current = &owned;
        break;
      }
      // A group's content is already parsed within the current level, so `owned` must stay as it
      // is while `current` points into it.
      case UnknownField::TYPE_GROUP:
        current = &field->group();
        break;
      case UnknownField::TYPE_VARINT:
      case UnknownField::TYPE_FIXED32:
      case UnknownField::TYPE_FIXED64:
        return util::InvalidArgumentError("Invalid type: " +
                                          std::to_string(field->type()));
      default:
        return util::InvalidArgumentError("Field type must be specified: " +
                                          std::to_string(field->type()));
    }
  }
}

// Numbers are given as raw unsigned bits, never as signed or floating values: a double 2.5 becomes
// "4612811918334230528". ReadInt, ReadDouble and ReadEnum depend on this form to recover the bits.
util::StatusOr<std::string> FieldPathUtil::FieldToStringValue(
    const UnknownField& field) {
  switch (field.type()) {
    case UnknownField::TYPE_VARINT:
      return std::to_string(field.varint());
    case UnknownField::TYPE_FIXED32:
      return std::to_string(field.fixed32());
    case UnknownField::TYPE_FIXED64:
      return std::to_string(field.fixed64());
    case UnknownField::TYPE_LENGTH_DELIMITED:
      return field.length_delimited();
    case UnknownField::TYPE_GROUP:
      return util::InvalidArgumentError("Messages not suported for conversion");
    default:
      return util::InvalidArgumentError("Field type must be specified");
  }
}

util::Status FieldPathUtil::ParseUnknownSet(const std::string& bytes,
                                            UnknownFieldSet* set) {
  set->Clear();
  // Empty bytes are a valid empty message and succeed, which GetValueForPath relies on when it
  // found no parameter.
  if (!set->ParseFromString(bytes)) {
    return util::InvalidArgumentError(
        "ProtoField: Failed to parse into UnknownFieldSet: " + bytes);
  }
  return util::Status();
}

}  // namespace parlon
