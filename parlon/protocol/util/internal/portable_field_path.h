// Named field paths such as a.b[2].(ext.name).c: parsed against message
// descriptors and followed through a message, creating what is missing on
// the way. The params view uses them for CAL assignments.
#ifndef PARLON_PROTOCOL_UTIL_INTERNAL_PORTABLE_FIELD_PATH_H_
#define PARLON_PROTOCOL_UTIL_INTERNAL_PORTABLE_FIELD_PATH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/io/tokenizer.h"
#include "google/protobuf/message.h"

namespace parlon {

class PortableFieldPath {
 public:
  // One step of a path: a field (possibly an extension) and the index into
  // it, -1 for none.
  struct PathPart {
    const google::protobuf::FieldDescriptor* field;
    int32_t index;
  };

  // Following a path adds at most this many elements to repeated fields,
  // counted over the whole path; a path that needs more is refused rather
  // than allocated.
  static constexpr int kMaxRepeatedGrowth = 10000;

  // An empty path from `root_type`, which must not be null. Extensions and
  // message-set types are looked up in `pool`, or in the pool of the root
  // type's file when `pool` is null.
  explicit PortableFieldPath(
      const google::protobuf::Descriptor* root_type,
      const google::protobuf::DescriptorPool* pool = nullptr);

  // Empties the path, then ParseAndAppend(text, errors).
  bool Parse(const std::string& text,
             google::protobuf::io::ErrorCollector* errors);

  // Parses `text` and appends its parts. Returns false and leaves the path
  // as it was on any error, also when the path ends in a repeated field
  // without an index, to which nothing may be appended; errors go to
  // `errors` as (0-based line, column, message), or to the ERROR log when
  // `errors` is null. A character that the tokenizer rejects fails the
  // parse too.
  bool ParseAndAppend(const std::string& text,
                      google::protobuf::io::ErrorCollector* errors);

  // The message type the path reaches: the root type for an empty path, the
  // last field's message type for a message field, null otherwise.
  const google::protobuf::Descriptor* GetMessageType() const;

  // The last part's field. The path must not be empty.
  const google::protobuf::FieldDescriptor* GetLastField() const;

  // Appends one part; the process ends when the part breaks the path's
  // invariants (the parser never lets that happen).
  void AppendPart(const google::protobuf::FieldDescriptor* field, int index);

  // Follows the path through `message` (of the root type). On success sets
  // `holder` to the message that holds the last field, `field` to it and
  // `index` to its index, creating missing sub-messages and growing
  // repeated fields up to the indices named, and returns true. When the
  // indices would add more than kMaxRepeatedGrowth elements in all,
  // changes nothing, sets `holder` to null and `field` and `index` to the
  // part at which the total passes the bound, and returns false. The path
  // must not be empty.
  bool FollowMutableOutOfBounds(google::protobuf::Message* message,
                                google::protobuf::Message** holder,
                                const google::protobuf::FieldDescriptor** field,
                                int* index) const;

  // The parts, first to last.
  const std::vector<PathPart>& parts() const { return path_; }
  // The type the path starts from.
  const google::protobuf::Descriptor* root_type() const { return root_type_; }

 private:
  class Parser;

  // Finds the first part whose growth is refused, without changing
  // anything; returns its position in path_, or -1 when all fit.
  int FindRefusedGrowth(const google::protobuf::Message& message) const;

  // Appends one default element to the repeated `field` of `message`.
  static void AddTypedRepeatedField(
      google::protobuf::Message* message,
      const google::protobuf::FieldDescriptor* field);

  std::vector<PathPart> path_;
  const google::protobuf::Descriptor* root_type_;
  const google::protobuf::DescriptorPool* pool_;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_UTIL_INTERNAL_PORTABLE_FIELD_PATH_H_
