// Numeric field paths of CAL variables: a parameter name, field numbers into
// the parameter's serialised value, and the type in which the leaf is read,
// as in prln.interaction.params.2.1:int32.
//
// The walk needs no schema: it serialises the parameter's Protobuf wrapper
// (field 1 the type name, field 2 the value's bytes) and descends by field
// number through unknown-field sets. Each part is one of N[i] (occurrence i
// of field N), N[key] (the map entry whose field 1 reads as key), N{SIZE}
// (the number of occurrences of field N; ends the walk) and N (the first
// occurrence of field N).
#ifndef PARLON_PROTOCOL_COMMON_FIELD_PATH_UTILS_H_
#define PARLON_PROTOCOL_COMMON_FIELD_PATH_UTILS_H_

#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/unknown_field_set.h"
#include "parlon/protocol/params_view.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace parlon {

class FieldPathUtil {
 public:
  // A leaf read by a path: its text, its wire kind (0 varint, 1 fixed32,
  // 2 fixed64, 3 length-delimited, 4 group) and the type name written after
  // ":" in the path.
  struct Leaf {
    std::string value;
    google::protobuf::UnknownField::Type kind;
    std::string type_name;
  };

  // Over the generated descriptor pool; reading needs neither it nor the
  // factory, which are kept for the variables that hold this object.
  FieldPathUtil();
  FieldPathUtil(const FieldPathUtil&) = delete;
  FieldPathUtil& operator=(const FieldPathUtil&) = delete;

  // Reads `path` from the unparsed parameters of `view` (not null). The
  // parameter name is the shortest run of leading pieces that names an
  // existing parameter. Failures are INVALID_ARGUMENT, except OUT_OF_RANGE
  // for an occurrence that does not exist.
  util::StatusOr<Leaf> GetValueForPath(ParamsView* view,
                                       const std::string& path) const;

  // The position in `set` of the n-th (from 0) field numbered `number`, or
  // -1 when there are fewer.
  static int FindNthFieldIndexByNumber(
      const google::protobuf::UnknownFieldSet& set, int number, int n);

  // Walks `parts` from `parts_index` through `set`; gives the leaf's text
  // and kind (the type name is left empty).
  static util::StatusOr<Leaf> GetValueFromFieldSet(
      const google::protobuf::UnknownFieldSet& set,
      const std::vector<std::string>& parts, int parts_index);

  // The text of a leaf: a varint or fixed64 as its unsigned 64-bit value, a
  // fixed32 as its unsigned 32-bit value, length-delimited bytes unchanged.
  // A group or another kind fails.
  static util::StatusOr<std::string> FieldToStringValue(
      const google::protobuf::UnknownField& field);

  // Parses `bytes` into `set` (emptied first). INVALID_ARGUMENT "ProtoField:
  // Failed to parse into UnknownFieldSet: " and the bytes on failure.
  static util::Status ParseUnknownSet(const std::string& bytes,
                                      google::protobuf::UnknownFieldSet* set);

 private:
  const google::protobuf::DescriptorPool* const descriptors_;
  google::protobuf::DynamicMessageFactory factory_;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_COMMON_FIELD_PATH_UTILS_H_
