// Test data for the schema benchmark: a server delta shaped like real
// traffic.
#ifndef PARLON_API_BENCH_REPRESENTATIVE_DELTA_H_
#define PARLON_API_BENCH_REPRESENTATIVE_DELTA_H_

#include "parlon/api/conversation.pb.h"

namespace parlon_bench {

// Eight server interactions, each with a client operation of two typed
// arguments, a parameter delta of six typed values (one of them the
// client execution parameters with a plan over the eight interactions) and
// one What's Next program.
parlon::api::ConversationDelta RepresentativeDelta();

}  // namespace parlon_bench

#endif  // PARLON_API_BENCH_REPRESENTATIVE_DELTA_H_
