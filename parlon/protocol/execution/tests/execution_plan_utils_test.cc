/*
 * Checks plans by turning them into short strings and comparing these with the expected text. Each
 * table case parses a tree from text format, plans it against a list of delta ids with a new
 * planner, and compares blocks, instructions and logged warnings. A second test plans a very long
 * sequence and checks only the sizes of the result.
 */
#include "parlon/protocol/execution/execution_plan_utils.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/log_capture.h"

namespace parlon {
namespace {

using api::execution::ExecInstruction;
using api::execution::ExecutionPlan;
using api::params::ExecutionBlock;

// Empty text parses to a default block without entries, which the cases with an empty root rely
// on.
ExecutionBlock Tree(const std::string& text) {
  ExecutionBlock block;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &block));
  return block;
}

api::ConversationDelta DeltaOf(const std::vector<int>& ids) {
  api::ConversationDelta delta;
  for (int id : ids) delta.add_interaction_delta()->set_interaction_id(id);
  return delta;
}

// "0=[1] 1=[2]" for the blocks, "S[0] J[0,1] SEND FINISH" for the code.
std::string Blocks(const ExecutionPlan& plan) {
  std::string out;
  for (const auto& block : plan.basic_blocks()) {
    if (!out.empty()) out += " ";
    out += std::to_string(block.block_num()) + "=[";
    // The comma goes before every id but the first, so a block with ids 2 and 4 prints as
    // "0=[2,4]".
    for (int i = 0; i < block.interaction_ids_size(); ++i) {
      out += (i ? "," : "") + std::to_string(block.interaction_ids(i));
    }
    out += "]";
  }
  return out;
}

// Prints instructions in plan order, so a comparison also checks where the joins fall between the
// starts.
std::string Code(const ExecutionPlan& plan) {
  std::string out;
  for (const ExecInstruction& in : plan.instructions()) {
    if (!out.empty()) out += " ";
    switch (in.opcode()) {
      case ExecInstruction::START_BBS:
        out += "S";
        break;
      case ExecInstruction::JOIN_BBS:
        out += "J";
        break;
      case ExecInstruction::SEND_RESPONSE:
        out += "SEND";
        // Continues the outer loop, which skips the brackets below: this instruction is printed
        // without arguments.
        continue;
      case ExecInstruction::FINISH:
        out += "FINISH";
        continue;
      // An opcode that no plan should hold still shows up in the text and makes the comparison
      // fail.
      default:
        out += "NOP";
        continue;
    }
    out += "[";
    for (int i = 0; i < in.bb_args_size(); ++i) {
      out += (i ? "," : "") + std::to_string(in.bb_args(i));
    }
    out += "]";
  }
  return out;
}

// One row of the table. `blocks` and `code` are in the notation of the two printers above, and
// `warnings` holds one fragment for each expected log record, in the order of logging.
struct Case {
  const char* name;
  const char* tree;
  std::vector<int> delta_ids;
  const char* blocks;
  const char* code;
  std::vector<std::string> warnings;
};

// Only the start of the message is matched, since warnings are searched for as substrings.
const char kMissing[] = "Some interactions were missing";

// Gaps in the expected block numbers come from empty blocks that were created and then removed. In
// the parallel root with ids 5 and 6, block 2 was the join, so the extra block for id 7 gets
// number 3.
TEST(ExecutionPlanUtilsTest, PlansOfTrees) {
  const Case cases[] = {
      {"sequence with a parallel part",
       "interaction_blocks { interaction_id: 1 }"
       "interaction_blocks { block { execution_mode: PARALLEL"
       "  interaction_blocks { interaction_id: 2 }"
       "  interaction_blocks { interaction_id: 3 } } }"
       "interaction_blocks { interaction_id: 4 }",
       {1, 2, 3, 4},
       "0=[1] 1=[2] 2=[3] 3=[4]",
       "S[0] J[0] S[1,2] J[1,2] S[3] J[3] SEND FINISH",
       {}},
      {"parallel root with an id the tree lacks",
       "execution_mode: PARALLEL interaction_blocks { interaction_id: 5 }"
       "interaction_blocks { interaction_id: 6 }",
       {5, 6, 7},
       "0=[5] 1=[6] 3=[7]",
       "S[0,1] J[0,1] S[3] J[3] SEND FINISH",
       {kMissing}},
      {"empty root, empty delta", "", {}, "", "SEND FINISH", {}},
      {"empty root, delta with ids",
       "",
       {4, 2},
       "0=[2,4]",
       "S[0] J[0] SEND FINISH",
       {kMissing}},
      {"id not in the delta is dropped",
       "interaction_blocks { interaction_id: 1 }"
       "interaction_blocks { interaction_id: 9 }",
       {1},
       "0=[1]",
       "S[0] J[0] SEND FINISH",
       {"InteractionId: 9 was specified in the execution block but was never "
        "added to or was removed from the InteractionDelta."}},
      {"id named twice is placed twice",
       "execution_mode: PARALLEL interaction_blocks { interaction_id: 1 }"
       "interaction_blocks { interaction_id: 1 }",
       {1},
       "0=[1] 1=[1]",
       "S[0,1] J[0,1] SEND FINISH",
       {}},
      {"empty nested blocks under the root",
       "execution_mode: PARALLEL interaction_blocks { block {} }"
       "interaction_blocks { block { execution_mode: PARALLEL } }"
       "interaction_blocks { interaction_id: 1 }",
       {1},
       "0=[1]",
       "S[0] J[0] SEND FINISH",
       {}},
      {"empty nested blocks under a block",
       "interaction_blocks { interaction_id: 1 }"
       "interaction_blocks { block { execution_mode: PARALLEL } }"
       "interaction_blocks { block { } }"
       "interaction_blocks { interaction_id: 2 }",
       {1, 2},
       "0=[1,2]",
       "S[0] J[0] SEND FINISH",
       {}},
      {"parallel of sequences joins once after elimination",
       "execution_mode: PARALLEL "
       "interaction_blocks { block { interaction_blocks { interaction_id: 1 }"
       "  interaction_blocks { interaction_id: 2 } } }"
       "interaction_blocks { interaction_id: 3 }",
       {1, 2, 3},
       "0=[1,2] 1=[3]",
       "S[0,1] J[0,1] SEND FINISH",
       {}},
      {"sequence of two parallel parts",
       "interaction_blocks { block { execution_mode: PARALLEL"
       "  interaction_blocks { interaction_id: 1 }"
       "  interaction_blocks { interaction_id: 2 } } }"
       "interaction_blocks { block { execution_mode: PARALLEL"
       "  interaction_blocks { interaction_id: 3 }"
       "  interaction_blocks { interaction_id: 4 } } }",
       {1, 2, 3, 4},
       "1=[1] 2=[2] 4=[3] 5=[4]",
       "S[1,2] J[1,2] S[4,5] J[4,5] SEND FINISH",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must exist before the plan is made in order to record its warnings, and is new for each case
    // so that records do not carry over.
    base_logging_test::LogCapture capture;
    // The planner keeps its graph and block counter in members, so each case needs its own object
    // for numbering to start at 0.
    ExecutionPlanUtils utils;
    auto plan = utils.GetExecutionPlan(Tree(c.tree), DeltaOf(c.delta_ids));
    // Stops here on an error, because the lines below dereference the plan.
    ASSERT_TRUE(plan.ok()) << plan.status();
    EXPECT_EQ(Blocks(*plan), c.blocks);
    EXPECT_EQ(Code(*plan), c.code);
    std::vector<std::string> warnings;
    for (const auto& record : capture.records()) {
      warnings.push_back(record.message);
    }
    // Equal sizes are required before the loop, which indexes both lists with the same `i`. This
    // also catches warnings that a case does not expect.
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos)
          << warnings[i];
    }
  }
}

// A server tree of deeply alternating nested blocks must not exhaust the
// stack: the chain of blocks is sorted without recursion.
TEST(ExecutionPlanUtilsTest, LongChainOfBlocks) {
  constexpr int kIds = 20000;
  ExecutionBlock root;
  std::vector<int> ids;
  // Each turn appends a parallel block with a single id to the sequential root. The block for id i
  // gets number 2i-1 and its join 2i, so every block waits for the one before it.
  for (int i = 1; i <= kIds; ++i) {
    ExecutionBlock* nested = root.add_interaction_blocks()->mutable_block();
    nested->set_execution_mode(ExecutionBlock::PARALLEL);
    nested->add_interaction_blocks()->set_interaction_id(i);
    ids.push_back(i);
  }
  ExecutionPlanUtils utils;
  auto plan = utils.GetExecutionPlan(root, DeltaOf(ids));
  ASSERT_TRUE(plan.ok());
  // The root's first block and all the joins hold no ids and are eliminated, which leaves one
  // block for each id.
  EXPECT_EQ(plan->basic_blocks_size(), kIds);
  // In a chain each block has a level of its own and needs one start and one join. With 20000 ids
  // that is 40000 instructions, plus SEND_RESPONSE and FINISH.
  EXPECT_EQ(plan->instructions_size(), 2 * kIds + 2);
}

}  // namespace
}  // namespace parlon
