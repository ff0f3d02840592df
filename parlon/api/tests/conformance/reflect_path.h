// Reads, compares and sets message fields by a textual path through
// reflection ("whats_next_map[0].value.program", "unknown fields at a path"),
// so that test tables can state expectations as data.
#ifndef PARLON_API_TESTS_CONFORMANCE_REFLECT_PATH_H_
#define PARLON_API_TESTS_CONFORMANCE_REFLECT_PATH_H_

#include <google/protobuf/message.h>

#include <string>

namespace conformance {

// Checks one expectation against `message`. Forms:
//   PATH=V      the field is present (a repeated element: exists) and equals V
//   PATH~V      the singular field is not present and reads V
//   PATH#N      the repeated field holds N elements
//   [PATH.]@unknown=LIST   the unknown fields, in order: N:vVALUE, N:len=HEX,
//                          N:f32=HEX, N:f64=HEX joined by ','; empty for none
//   [PATH.]@oneof:NAME=MEMBER   the oneof's set member, '-' for none
//   @initialized=true|false
// V: {} (a message), "text", true/false, a number, an enum NAME or #NUMBER.
// Returns "" when it holds, otherwise a description of the disagreement.
std::string CheckExpectation(const google::protobuf::Message& message,
                             const std::string& expectation);

// Applies one assignment: PATH=V sets a singular field (V may be {} to
// create a sub-message), PATH+=V appends to a repeated field. Intermediate
// messages are created. Returns "" on success, otherwise the error.
std::string ApplyAssignment(google::protobuf::Message* message,
                            const std::string& assignment);

// The field's value as table text (the same forms as V above).
std::string FieldValueText(const google::protobuf::Message& message,
                           const google::protobuf::FieldDescriptor* field,
                           int index);

// Sets a singular field, or appends when `field` is repeated, from V.
std::string SetFieldFromText(google::protobuf::Message* message,
                             const google::protobuf::FieldDescriptor* field,
                             const std::string& value);

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_REFLECT_PATH_H_
