// Test data for the schema benchmark: a server delta shaped like real
// traffic, and a flat message of the same serialised size.
#ifndef PARLON_API_BENCH_REPRESENTATIVE_DELTA_H_
#define PARLON_API_BENCH_REPRESENTATIVE_DELTA_H_

#include <cstddef>

#include "parlon/api/conversation.pb.h"
#include "parlon/api/execution/basic_block.pb.h"

namespace parlon_bench {

// Eight server interactions, each with a client operation of two typed
// arguments, a parameter delta of six typed values (one of them the
// client execution parameters with a plan over the eight interactions) and
// one What's Next program.
parlon::api::ConversationDelta RepresentativeDelta();

// A one-level message (a block of interaction ids) whose serialised size is
// at least `bytes`: the same amount of wire data without nesting.
parlon::api::execution::BasicBlock FlatMessageOfSize(size_t bytes);

}  // namespace parlon_bench

#endif  // PARLON_API_BENCH_REPRESENTATIVE_DELTA_H_
