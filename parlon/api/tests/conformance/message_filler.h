// Fills a message by reflection so that every field it declares is on the
// wire: every field set (repeated fields twice, maps and repeated messages
// once), one member per oneof, sub-messages filled one level deep.
#ifndef PARLON_API_TESTS_CONFORMANCE_MESSAGE_FILLER_H_
#define PARLON_API_TESTS_CONFORMANCE_MESSAGE_FILLER_H_

#include <google/protobuf/message.h>

namespace conformance {

// Fills `message` at nesting depth 0: for each oneof the member at
// `oneof_pick` (modulo its size, in declaration order) is set. At depth 1
// (inside a sub-message) only fields outside oneofs that are not messages
// are set. Strings and bytes hold "\0s", which cannot be read as a nested
// message, and packed lists hold small values for the same reason.
void FillMessage(google::protobuf::Message* message, int oneof_pick);

// The number of instances needed for every oneof member to be filled once.
int OneofPicksNeeded(const google::protobuf::Descriptor* descriptor);

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_MESSAGE_FILLER_H_
