/*
 * Runs ExecutionPlanHelper on small text-format plans and checks the calls it makes on the
 * callback. Each test builds a helper from a delta, a plan and the execution id "e1", then starts
 * it with ProcessExecutionPlan; where the plan waits for answers, the test supplies them with
 * ProcessInteractionFromUser. Expected calls are compared in order as trace lines, and the first
 * test clears the recorder between steps so that a check sees only new calls.
 */
#include "parlon/client/portable/protocol/exec_plan_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parlon/client/portable/protocol/tests/trace.h"

namespace parlon_client {
namespace {

using parlon::api::ConversationDelta;
using parlon::api::execution::ExecutionPlan;
using testing::ElementsAre;

// Interactions 11 to 13 have one client operation each, a to c. Plans that name other ids, such as
// 7, 8 or 99, thereby get the "Interaction not found" report.
const char kDelta[] =
    "conversation_key: 'c1'"
    "interaction_delta { interaction_id: 11 from_parlon { client_op { "
    "client_op_name: 'a' } } }"
    "interaction_delta { interaction_id: 12 from_parlon { client_op { "
    "client_op_name: 'b' } } }"
    "interaction_delta { interaction_id: 13 from_parlon { client_op { "
    "client_op_name: 'c' } } }";

// Only the dispatches, errors and reports, without the progress texts.
std::vector<std::string> Effects(const RecordingProcessorCallback& cb) {
  std::vector<std::string> out;
  for (const std::string& line : Trace(cb)) {
    // With start position 0, rfind can match only at the beginning of the line, so this is a
    // prefix test: "debug" later in an error text does not drop the line.
    if (line.rfind("debug ", 0) != 0) out.push_back(line);
  }
  return out;
}

TEST(ExecutionPlanHelperTest, BlocksRunInOrderAndJoinReleasesOnce) {
  ExecutionPlanHelper helper(
      Parse<ConversationDelta>(kDelta),
      Parse<ExecutionPlan>(
          "basic_blocks { block_num: 0 interaction_ids: 11 }"
          "basic_blocks { block_num: 1 interaction_ids: [12, 13] }"
          "instructions { opcode: START_BBS bb_args: [0, 1] }"
          "instructions { opcode: JOIN_BBS bb_args: [0, 1] }"
          "instructions { opcode: SEND_RESPONSE }"
          "instructions { opcode: FINISH }"
          "instructions { opcode: START_BBS bb_args: [0] }"),
      "e1");
  RecordingProcessorCallback cb;
  helper.ProcessExecutionPlan(cb);
  // Block 0 holds 11 and block 1 holds 12, then 13. Starting both dispatches just the first id of
  // each, so 13 is not pending yet, although its block is running.
  EXPECT_THAT(Effects(cb), ElementsAre("perform c1 11 a ", "perform c1 12 b "));
  EXPECT_TRUE(helper.IsInteractionPending(11));
  EXPECT_FALSE(helper.IsInteractionPending(13));
  cb.Clear();
  helper.ProcessInteractionFromUser(12, cb);
  EXPECT_THAT(Effects(cb), ElementsAre("perform c1 13 c "));
  cb.Clear();
  // This answer finishes block 0, but the join also names block 1, which still waits for 13.
  // Nothing but progress text may come out.
  helper.ProcessInteractionFromUser(11, cb);
  EXPECT_THAT(Effects(cb), ElementsAre());
  EXPECT_FALSE(helper.IsExecutionFinished());
  // The last answer ends block 1 and releases the join, and the run goes on to FINISH, which
  // reports e1. The START_BBS after FINISH must not run: it would dispatch 11 again and add a
  // "perform" line here.
  helper.ProcessInteractionFromUser(13, cb);
  EXPECT_THAT(Effects(cb), ElementsAre("OnDeltaProcessed(e1)"));
  EXPECT_TRUE(helper.IsExecutionFinished());
  cb.Clear();
  // Once finished, a late answer gives only a progress text and another ProcessExecutionPlan gives
  // nothing. Trace is used instead of Effects so that the progress text is checked as well.
  helper.ProcessInteractionFromUser(13, cb);
  helper.ProcessExecutionPlan(cb);
  EXPECT_THAT(Trace(cb), ElementsAre("debug exec_plan_helper.cc Not waiting "
                                     "for Interaction: 13"));
}

// A plan that goes as far as it can without an answer: the calls expected from it, less the
// progress texts, and whether it reaches its finish.
struct PlanCase {
  const char* name;
  const char* plan;
  std::vector<std::string> effects;
  bool finished;
};

// The third case joins block 0 twice, so a join must not use up the finished state of a block. In
// the last case block 4 is not in the plan: starting it reports no error, and without FINISH the
// helper stays unfinished.
TEST(ExecutionPlanHelperTest, PlansThatNeedNoAnswers) {
  const PlanCase cases[] = {
      {"ids without operations finish their block",
       "basic_blocks { block_num: 0 interaction_ids: [7, 8] }"
       "instructions { opcode: START_BBS bb_args: 0 }"
       "instructions { opcode: JOIN_BBS bb_args: 0 }"
       "instructions { opcode: FINISH }",
       {"error Interaction not found, id: 7",
        "error Interaction not found, id: 8", "OnDeltaProcessed(e1)"},
       true},
      {"a block without ids finishes when started",
       "basic_blocks { block_num: 0 }"
       "instructions { opcode: START_BBS bb_args: 0 }"
       "instructions { opcode: JOIN_BBS bb_args: 0 }"
       "instructions { opcode: FINISH }",
       {"OnDeltaProcessed(e1)"},
       true},
      {"a join of finished blocks does not wait",
       "basic_blocks { block_num: 0 interaction_ids: 99 }"
       "instructions { opcode: START_BBS bb_args: 0 }"
       "instructions { opcode: JOIN_BBS bb_args: 0 }"
       "instructions { opcode: JOIN_BBS bb_args: 0 }"
       "instructions { opcode: FINISH }",
       {"error Interaction not found, id: 99", "OnDeltaProcessed(e1)"},
       true},
      {"unknown block and no FINISH",
       "instructions { opcode: START_BBS bb_args: 4 }"
       "instructions { opcode: SEND_RESPONSE }",
       {},
       false},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutionPlanHelper helper(Parse<ConversationDelta>(kDelta),
                               Parse<ExecutionPlan>(c.plan), "e1");
    RecordingProcessorCallback cb;
    helper.ProcessExecutionPlan(cb);
    EXPECT_EQ(Effects(cb), c.effects);
    EXPECT_EQ(helper.IsExecutionFinished(), c.finished);
  }
}

// An id standing in two blocks that run side by side moves both on, one
// answer each, so the join releases.
TEST(ExecutionPlanHelperTest, DuplicateIdInTwoBlocks) {
  ExecutionPlanHelper helper(
      Parse<ConversationDelta>(kDelta),
      Parse<ExecutionPlan>("basic_blocks { block_num: 0 interaction_ids: 11 }"
                           "basic_blocks { block_num: 1 interaction_ids: 11 }"
                           "instructions { opcode: START_BBS bb_args: [0, 1] }"
                           "instructions { opcode: JOIN_BBS bb_args: [0, 1] }"
                           "instructions { opcode: FINISH }"),
      "e1");
  RecordingProcessorCallback cb;
  helper.ProcessExecutionPlan(cb);
  EXPECT_THAT(Effects(cb), ElementsAre("perform c1 11 a ", "perform c1 11 a "));
  // One answer counts for one block only, so 11 stays pending for the other and the join still
  // holds. The second answer frees it.
  helper.ProcessInteractionFromUser(11, cb);
  EXPECT_TRUE(helper.IsInteractionPending(11));
  EXPECT_FALSE(helper.IsExecutionFinished());
  helper.ProcessInteractionFromUser(11, cb);
  EXPECT_TRUE(helper.IsExecutionFinished());
  EXPECT_FALSE(helper.IsInteractionPending(11));
}

// Many ids without operations in one block are stepped over without deep
// recursion.
TEST(ExecutionPlanHelperTest, ManyMissingIds) {
  ExecutionPlan plan;
  auto* block = plan.add_basic_blocks();
  block->set_block_num(0);
  // The ids run from 1000 to 50999, clear of 11 to 13 in the delta, so each one is missing. A
  // stack frame kept for each skipped id could exhaust the stack.
  for (int i = 0; i < 50000; ++i) block->add_interaction_ids(1000 + i);
  auto* start = plan.add_instructions();
  start->set_opcode(parlon::api::execution::ExecInstruction::START_BBS);
  start->add_bb_args(0);
  plan.add_instructions()->set_opcode(
      parlon::api::execution::ExecInstruction::FINISH);
  ExecutionPlanHelper helper(Parse<ConversationDelta>(kDelta), plan, "e1");
  // The plain base class is enough, since only the finish is checked; a recorder would store an
  // error for each of the 50000 ids.
  ProcessorCallback quiet;
  helper.ProcessExecutionPlan(quiet);
  EXPECT_TRUE(helper.IsExecutionFinished());
}

}  // namespace
}  // namespace parlon_client
