// CAL programs as tables of (program, starting parameters, interaction)
// giving (emitted interactions, parameters after, status), plus the bounds
// on one run and programs replaced or rewritten between and during runs.
#include "parlon/protocol/cal/runner/cal_runner.h"

#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "parlon/protocol/cal/runner/tests/value_text.h"
#include "parlon/protocol/params_names.h"
#include "parlon/protocol/util/internal/tests/field_path_test_schema.pb.h"

namespace parlon {
namespace {

using google::protobuf::TextFormat;
using google::protobuf::util::MessageDifferencer;

// Builders of program text (protobuf text format).
std::string Quote(const std::string& text) {
  // Puts double quotes around the text and a backslash before each double quote inside it, so a"b
  // becomes "a\"b". Nothing else is escaped: text with a backslash or a line break would be read
  // differently or refused by the text format parser, so callers pass plain text.
  std::string quoted = "\"";
  for (char c : text)
    quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return quoted + "\"";
}
// Gives the inside of an expression, without braces, so that the result fits Assign, Bcc and Op
// alike. Int(-2) becomes literal_value { int_value: -2 }.
std::string Int(int value) {
  return "literal_value { int_value: " + std::to_string(value) + " }";
}
// std::to_string writes six decimals: 0.25 becomes 0.250000 and 1 becomes 1.000000. The field name
// makes the literal a double, so Double(1) is still a double and the row that assigns it to an
// int32 field fails. A value that needs more than six decimals would be rounded here.
std::string Double(double value) {
  return "literal_value { double_value: " + std::to_string(value) + " }";
}
std::string Bool(bool value) {
  return std::string("literal_value { bool_value: ") +
         (value ? "true" : "false") + " }";
}
std::string Str(const std::string& value) {
  return "literal_value { string_value: " + Quote(value) + " }";
}
// The path goes in unchanged. Reads in these programs give field numbers, mostly with a type after
// a colon, where Assign takes field names.
std::string Var(const std::string& path) {
  return "proto_variable { field_path: " + Quote(path) + " }";
}
std::string Op(const std::string& op,
               const std::vector<std::string>& operands) {
  // Each operand gets its own child_expression, in the order given, which is the order of
  // evaluation that one row of the table checks. An empty list leaves the sub_expression without
  // children, as the row for an operator without operands needs. Since the result is again the
  // inside of an expression, Op calls can be nested.
  std::string text = "sub_expression { operator_type: " + op;
  for (const std::string& operand : operands)
    text += " child_expression { " + operand + " }";
  return text + " }";
}
std::string Assign(const std::string& path, const std::string& expression) {
  return "opcode: ASSIGN variable_argument { field_path: " + Quote(path) +
         " } expression { " + expression + " }";
}
// A branch to `target` when `condition` is not true; -1 for no target, and
// an empty condition for none.
std::string Bcc(const std::string& condition, int target) {
  // Since -1 stands for an absent target, it cannot be written as a real one; the row for a
  // negative target uses -1000 for that reason. Leaving the field out differs from target 0, which
  // jumps back to the first instruction as the counting loop does.
  std::string text = "opcode: BCC";
  if (!condition.empty()) text += " expression { " + condition + " }";
  if (target != -1)
    text += " next_instruction_index: " + std::to_string(target);
  return text;
}
// Writes the index even when it is 0. The row that tests an absent index therefore spells out the
// bare opcode instead of calling this.
std::string Emit(int index) {
  return "opcode: EMIT next_interaction_index: " + std::to_string(index);
}

// "x" of the fixture parameter, read and written.
const char kX[] = "cal.root.2.2:int32";
// ASSIGN addresses a field by name, while a variable in an expression uses numbers and a type, so
// one field needs two spellings. The two must stay in step: a program that adds to x reads through
// kX and writes through kXName.
const char kXName[] = "cal.root.x";

// A program of `instructions` and three prepared interactions, ids 101 to
// 103.
api::Program MakeProgram(const std::vector<std::string>& instructions) {
  // The position in the list is the instruction's index, counted from 0, which branch targets and
  // the line numbers in error messages refer to. Interaction index i has id 101 + i, so Emit(2)
  // shows up as 103 in EmittedIds.
  std::string text;
  for (const std::string& instruction : instructions)
    text += "instruction { " + instruction + " }\n";
  for (int id = 101; id <= 103; ++id)
    text += "interaction { interaction_id: " + std::to_string(id) + " }\n";
  api::Program program;
  // EXPECT_TRUE and not ASSERT_TRUE, because the fatal form returns without a value and does not
  // compile in a function that returns a program. The text is printed on failure, so a typing
  // mistake in a row can be found.
  EXPECT_TRUE(TextFormat::ParseFromString(text, &program)) << text;
  return program;
}

// The ids of the emitted interactions, joined with ",".
std::string EmittedIds(const api::ConversationDelta& delta) {
  // Keeps the order of the delta and keeps duplicates, so two EMITs of index 0 give "101,101". An
  // empty delta gives an empty string.
  std::string ids;
  for (const api::Interaction& interaction : delta.interaction_delta()) {
    if (!ids.empty()) ids += ",";
    ids += std::to_string(interaction.interaction_id());
  }
  return ids;
}

// The tests and their runners meet in view_: a test sets "cal.root", the runner stores its program
// there and carries out its assignments there, and the test reads the outcome back. Each TEST_F
// gets a fresh fixture, but rows or runners within one test share the same view.
class CalRunnerTest : public ::testing::Test {
 protected:
  // The generated pool holds the descriptors of the message types linked into the test, among them
  // the Root message that the field paths walk through.
  CalRunnerTest()
      : view_(google::protobuf::DescriptorPool::generated_pool(), nullptr) {}

  void SetRoot(const std::string& text) {
    test::fp::Root root;
    // A failed ASSERT_TRUE leaves this helper but not the calling test, which would then go on
    // with the earlier root.
    ASSERT_TRUE(TextFormat::ParseFromString(text, &root)) << text;
    view_.Set("cal.root", root);
  }

  // Returns a copy, so the message does not change when a later run writes to the parameter.
  // SetRoot has to come first, or there is no value to read.
  test::fp::Root Root() {
    return *view_.Get<test::fp::Root>("cal.root").value();
  }

  // Runners get a pointer to this member. They are locals of the test bodies, so the view outlives
  // them.
  ParamsView view_;
};

// One row of ProgramTable. The two roots are in protobuf text format and status is in the form
// that StatusText gives. A row whose status is not OK must have an empty emitted, because a failed
// run returns no delta.
struct ProgramCase {
  const char* what;
  std::vector<std::string> program;
  const char* root_before;
  std::string emitted;
  const char* root_after;
  std::string status;
};

// Each row is one run of a new program on a new root, and it checks the status, the emitted ids
// and the root that remains.
TEST_F(CalRunnerTest, ProgramTable) {
  // Stops just before the line number, so a row goes on with the index of the failing instruction:
  // bad + "1: ..." is a failure in the second one.
  const std::string bad = "INVALID_ARGUMENT: Line ";
  // In the counting loop, x becomes 1 and 2 and the condition x >= 3 is false both times, so BCC
  // jumps back to 0; at 3 it is true and the run goes on to the EMIT. Several failing rows still
  // change the root, because the path is resolved, and a missing element created, before the
  // assignment is refused: u64s[0] leaves one zero. The refused append u32s++ leaves nothing
  // behind.
  const ProgramCase cases[] = {
      {"no instructions", {}, "x: 0", "", "x: 0", "OK"},
      {"an empty instruction is NOOP; RETURN and FALLTHROUGH go on",
       {"", "opcode: NOOP", "opcode: RETURN", Emit(0), "opcode: FALLTHROUGH",
        Emit(2)},
       "x: 0",
       "101,103",
       "x: 0",
       "OK"},
      {"EMIT without an index emits interaction 0; twice gives two copies",
       {"opcode: EMIT", Emit(0)},
       "",
       "101,101",
       "",
       "OK"},
      {"EMIT out of bounds",
       {Emit(3)},
       "",
       "",
       "",
       bad + "0: Emit instruction specified out-of-bounds interaction index 3. "
             "Number of interactions: 3"},
      {"EMIT of a negative index",
       {Emit(0), Emit(-1)},
       "",
       "",
       "",
       bad +
           "1: Emit instruction specified out-of-bounds interaction index -1. "
           "Number of interactions: 3"},
      {"a true condition goes on",
       {Bcc(Bool(true), 2), Emit(0), Emit(1)},
       "",
       "101,102",
       "",
       "OK"},
      {"a false condition branches",
       {Bcc(Bool(false), 2), Emit(0), Emit(1)},
       "",
       "102",
       "",
       "OK"},
      {"a false condition without a target ends the run successfully",
       {Emit(0), Bcc(Bool(false), -1), Emit(1)},
       "",
       "101",
       "",
       "OK"},
      {"an absent condition branches",
       {Bcc("", 2), Emit(0), Emit(1)},
       "",
       "102",
       "",
       "OK"},
      {"a condition that fails to evaluate branches",
       {Bcc(Var("cal.root.2.7:int32"), 2), Emit(0), Emit(1)},
       "x: 1",
       "102",
       "x: 1",
       "OK"},
      {"a failing condition without a target ends the run",
       {Emit(2), Bcc(Var("nowhere.2.1:int32"), -1), Emit(0)},
       "",
       "103",
       "",
       "OK"},
      {"a target equal to the number of instructions ends the run",
       {Bcc(Bool(false), 3), Emit(0), Emit(1)},
       "",
       "",
       "",
       "OK"},
      {"a target far beyond the end ends the run",
       {Bcc(Bool(false), 2147483647), Emit(0)},
       "",
       "",
       "",
       "OK"},
      {"a negative target fails",
       {Emit(0), Bcc(Bool(false), -1000)},
       "",
       "",
       "",
       bad + "1: Branch target out of range: -1000"},
      {"an int condition fails",
       {Bcc(Int(1), 1)},
       "",
       "",
       "",
       bad + "0: int cannot be converted to bool"},
      {"assign, then read the same parameter back in one run",
       {Assign(kXName, Int(41)),
        Assign(kXName, Op("ADDITION", {Var(kX), Int(1)}))},
       "x: 0",
       "",
       "x: 42",
       "OK"},
      {"a counting loop",
       {Assign(kXName, Op("ADDITION", {Var(kX), Int(1)})),
        Bcc(Op("GREATER_THAN_EQUAL_TO", {Var(kX), Int(3)}), 0), Emit(0)},
       "x: 0",
       "101",
       "x: 3",
       "OK"},
      {"a failed run drops what it emitted but keeps its assignments",
       {Emit(0), Assign(kXName, Int(5)), Emit(9)},
       "x: 0",
       "",
       "x: 5",
       bad + "2: Emit instruction specified out-of-bounds interaction index 9. "
             "Number of interactions: 3"},
      {"append to a repeated int32 adds one element",
       {Assign("cal.root.i32s++", Int(5))},
       "i32s: 1",
       "",
       "i32s: [1, 5]",
       "OK"},
      {"set one element of a repeated field, growing it",
       {Assign("cal.root.i32s[2]", Int(9))},
       "",
       "",
       "i32s: [0, 0, 9]",
       "OK"},
      {"conversions by the field's type",
       {Assign("cal.root.i64s++", Int(-2)),
        Assign("cal.root.doubles++", Int(7)),
        Assign("cal.root.floats++", Double(0.25)),
        Assign("cal.root.bools++", Bool(true)),
        Assign("cal.root.strings++", Str("s")),
        Assign("cal.root.blobs++", Str("b")),
        Assign("cal.root.single.count", Int(-1)),
        Assign("cal.root.items[1].name", Str("n"))},
       "",
       "",
       "items {} items { name: 'n' } single { count: -1 } i64s: -2 doubles: 7 "
       "floats: 0.25 bools: true strings: 's' blobs: 'b'",
       "OK"},
      {"a value that does not convert",
       {Assign(kXName, Str("7"))},
       "x: 1",
       "",
       "x: 1",
       bad + "0: string cannot be converted to int"},
      {"a double does not convert to int",
       {Assign(kXName, Double(1))},
       "x: 1",
       "",
       "x: 1",
       bad + "0: double cannot be converted to int"},
      {"no assignment to a size",
       {Assign("cal.root.i32s.SIZE", Int(1))},
       "",
       "",
       "",
       bad + "0: Can't assign values to the size of an array"},
      {"no append to a size",
       {Assign("cal.root.i32s.SIZE++", Int(1))},
       "",
       "",
       "",
       bad + "0: Can't assign values to the size of an array"},
      {"no append to a singular field",
       {Assign("cal.root.x++", Int(1))},
       "",
       "",
       "",
       bad + "0: Requested array append on non-repeated field cal.root.x"},
      {"no append with an index (the element is still created)",
       {Assign("cal.root.i32s[0]++", Int(1))},
       "",
       "",
       "i32s: 0",
       bad +
           "0: Requested array append on non-repeated field cal.root.i32s[0]"},
      {"no assignment to a whole repeated field",
       {Assign("cal.root.i32s", Int(1))},
       "i32s: 4",
       "",
       "i32s: 4",
       bad +
           "0: Can't assign to repeated field without an index: cal.root.i32s"},
      {"uint32 is not supported",
       {Assign("cal.root.u32s++", Int(1))},
       "",
       "",
       "",
       bad + "0: Can't set variable cal.root.u32s++of unsupported wire type "
             "uint32"},
      {"uint64 is not supported",
       {Assign("cal.root.u64s[0]", Int(1))},
       "",
       "",
       "u64s: 0",
       bad + "0: Can't set variable cal.root.u64s[0]of unsupported wire type "
             "uint64"},
      {"enum is not supported",
       {Assign("cal.root.colors[0]", Int(1))},
       "",
       "",
       "colors: COLOR_BLUE",
       bad + "0: Can't set variable cal.root.colors[0]of unsupported wire type "
             "enum"},
      {"message is not supported",
       {Assign("cal.root.single", Int(1))},
       "",
       "",
       "",
       bad + "0: Can't set variable cal.root.singleof unsupported wire type "
             "message"},
      {"an unknown parameter",
       {Emit(0), Assign("nowhere.x", Int(1))},
       "",
       "",
       "",
       bad + "1: Couldn't find named param for nowhere.x"},
      {"growth is bounded",
       {Assign("cal.root.items[10000].name", Str("n"))},
       "",
       "",
       "",
       "OUT_OF_RANGE: Line 0: Index 10000 exceeds the growth limit for "
       "test.fp.Root.items"},
      {"a read failure keeps its code",
       {Assign(kXName, Int(1)), Assign(kXName, Var("cal.root.2.2[1]:int32"))},
       "",
       "",
       "x: 1",
       "OUT_OF_RANGE: Line 1: Invalid index for this repeated field"},
      {"rvalues cannot append",
       {Assign(kXName, Var("cal.root.2.5++"))},
       "",
       "",
       "",
       bad + "0: Array append is not defined for rvalues"},
      {"an unreadable type",
       {Assign(kXName, Var("cal.root.2.2:sint32"))},
       "x: 1",
       "",
       "x: 1",
       bad + "0: Unreadable proto field type sint32 for variable "
             "cal.root.2.2:sint32"},
      {"an explicit unknown operator",
       {Assign(kXName, Op("UNKNOWN_OPERATOR_TYPE", {Int(1)}))},
       "",
       "",
       "",
       bad + "0: Explicit unknown operator type"},
      {"an operator without operands",
       {Assign(kXName, Op("ADDITION", {}))},
       "",
       "",
       "",
       bad +
           "0: SubExpression has no operands. Must have at least one operand"},
      {"a literal without a value",
       {Assign(kXName, "literal_value {}")},
       "",
       "",
       "",
       bad + "0: Unknown type of literal value"},
      {"an expression without contents",
       {"opcode: ASSIGN"},
       "",
       "",
       "",
       bad + "0: Unknown expression type; Cannot evaluate"},
      {"operands are evaluated in order, the first failure wins",
       {Assign(kXName, Op("ADDITION", {Int(1), Var("nowhere.2.1:int32"),
                                       Str("never read")}))},
       "",
       "",
       "",
       bad + "0: parts_index out of bound: 4"},
      {"an operator's failure",
       {Assign(kXName, Op("DIVISION", {Int(1), Int(0)}))},
       "",
       "",
       "",
       bad + "0: int::operatorDIVISION division by zero"},
      {"the current interaction is readable",
       {Bcc(Op("EQUALITY", {Var("_current_interaction.2.1:int32"), Int(77)}),
            2),
        Emit(0), Emit(1)},
       "",
       "101,102",
       "",
       "OK"},
  };
  for (const ProgramCase& c : cases) {
    // Adds the row's description to each failure message below, including those raised inside
    // SetRoot.
    SCOPED_TRACE(c.what);
    // Replaces what the previous row left in the shared view. Without this, the assignments of one
    // row would be the starting values of the next.
    SetRoot(c.root_before);
    // The rows reuse one key, so each new runner puts its program in the place of the last one.
    CalRunner runner("key", MakeProgram(c.program), /*run_multiple_times=*/true,
                     &view_);
    api::Interaction interaction;
    // 77 lies outside the prepared ids 101 to 103. The row that compares _current_interaction with
    // 77 can therefore succeed only by reading the interaction passed to Run.
    interaction.set_interaction_id(77);
    util::StatusOr<CalRunner::CalResult> result = runner.Run(interaction);
    EXPECT_EQ(StatusText(result.status()), c.status);
    // There is no delta to read when the run failed, so an empty string stands in for it. This is
    // how the row that emits 101 and then fails at instruction 2 expects nothing.
    EXPECT_EQ(result.ok() ? EmittedIds(result->delta) : "", c.emitted);
    if (result.ok()) {
      EXPECT_TRUE(result->run_multiple_times);
    }
    test::fp::Root expected;
    ASSERT_TRUE(TextFormat::ParseFromString(c.root_after, &expected));
    // Checked after failed runs too, since assignments made before the failure stay: the row that
    // sets x to 5 and then emits index 9 must end with x: 5. Comparing messages and not text makes
    // the layout of the row irrelevant.
    EXPECT_TRUE(MessageDifferencer::Equals(Root(), expected))
        << Root().ShortDebugString();
  }
}

// The constructor alone stores the program, under "_program_" and the runner's key, as the deltas
// are taken before the first Run. The program counts as changed but is reported only when internal
// parameters are asked for.
TEST_F(CalRunnerTest, TheProgramIsAnInternalChangedParameter) {
  CalRunner runner("k", MakeProgram({Emit(0)}), false, &view_);
  api::ConversationParams out;
  // Adds nothing to out, so param(0) below comes from the second call.
  EXPECT_EQ(view_.GenerateParamsDelta(&out, ParamsView::kIncludeAll), 0);
  EXPECT_EQ(view_.GenerateParamsDelta(
                &out, ParamsView::kIncludeAll | ParamsView::kIncludeInternal),
            1);
  EXPECT_EQ(out.param(0).key(), "_program_k");
  util::StatusOr<CalRunner::CalResult> result = runner.Run(api::Interaction());
  ASSERT_TRUE(result.ok());
  // The flag given to the constructor comes back unchanged; the table covers true and this test
  // false.
  EXPECT_FALSE(result->run_multiple_times);
  EXPECT_EQ(EmittedIds(result->delta), "101");
}

TEST_F(CalRunnerTest, AStepWithoutFollowUpIsUnimplemented) {
  // Run turns this status into a successful end; Step shows it.
  CalRunner runner("k", MakeProgram({Bcc(Bool(false), -1)}), true, &view_);
  api::ConversationDelta delta;
  // A new runner starts at instruction 0, so Step works without a Run before it. The condition is
  // false and there is no target, which leaves the step with no place to go.
  EXPECT_EQ(StatusText(runner.Step(&delta)),
            "UNIMPLEMENTED: No follow-up instruction specified. Fallthrough to "
            "server");
  // After a run that ran to the end, the counter stands past it.
  CalRunner emitter("e", MakeProgram({Emit(0)}), true, &view_);
  // The run executes instruction 0 and leaves the counter at 1, the size of the program. Step does
  // not start over as Run does, so it finds no instruction there.
  ASSERT_TRUE(emitter.Run(api::Interaction()).ok());
  EXPECT_EQ(StatusText(emitter.Step(&delta)),
            "OUT_OF_RANGE: No instruction at 1");
  // Neither step emitted anything, and the 101 from the run went into that run's own result and
  // not into this delta.
  EXPECT_EQ(delta.interaction_delta_size(), 0);
}

TEST_F(CalRunnerTest, AnEndlessLoopStopsAtTheStepLimit) {
  CalRunner runner("k", MakeProgram({"", Bcc(Bool(false), 1)}), true, &view_);
  EXPECT_EQ(StatusText(runner.Run(api::Interaction()).status()),
            "RESOURCE_EXHAUSTED: Line 1: Step limit exceeded");
  // Exactly the limit is allowed: a program that ends after it succeeds.
  CalRunner counted(
      "c",
      MakeProgram({Assign(kXName, Op("ADDITION", {Var(kX), Int(1)})),
                   Bcc(Op("GREATER_THAN_EQUAL_TO", {Var(kX), Int(5)}), 0)}),
      true, &view_);
  // Each round takes two steps, and x reaches 5 in the fifth, so the program needs exactly 5 * 2 =
  // 10 steps.
  SetRoot("x: 0");
  counted.set_step_limit(10);
  EXPECT_EQ(StatusText(counted.Run(api::Interaction()).status()), "OK");
  // x must go back to 0. Left at 5, it would become 6 in the first round, the condition would
  // hold, and the run would end after two steps without meeting the limit.
  SetRoot("x: 0");
  counted.set_step_limit(9);
  EXPECT_EQ(StatusText(counted.Run(api::Interaction()).status()),
            "RESOURCE_EXHAUSTED: Line 1: Step limit exceeded");
}

TEST_F(CalRunnerTest, ExpressionNestingIsBounded) {
  // NOT(NOT(...(true))) with `depth` levels in all.
  auto nested = [](int depth) {
    api::cal::Expression expression;
    api::cal::Expression* at = &expression;
    // Starts at 1 because the literal is a level too: depth 100 means 99 NOTs around one literal.
    // The pointer moves into the newest child each time, while expression goes on owning the whole
    // tree.
    for (int i = 1; i < depth; ++i) {
      api::cal::SubExpression* sub = at->mutable_sub_expression();
      sub->set_operator_type(api::cal::NOT);
      at = sub->add_child_expression();
    }
    at->mutable_literal_value()->set_bool_value(true);
    return expression;
  };
  // 100 is the deepest nesting accepted and 101 the first refused, so the pair pins the limit from
  // both sides.
  for (int depth : {100, 101}) {
    // The BCC is a placeholder whose expression and opcode are replaced below, since nested builds
    // a message and not text.
    api::Program program = MakeProgram({Bcc("", 2), Emit(0), Emit(1)});
    *program.mutable_instruction(0)->mutable_expression() = nested(depth);
    // A false condition (an even number of NOTs) or one that cannot be
    // evaluated branches past the first EMIT.
    program.mutable_instruction(0)->set_opcode(api::cal::Instruction::ASSIGN);
    // An assignment reports a failed expression in the status of the run. A BCC would treat the
    // same failure as a condition that is not true and branch, hiding the error.
    program.mutable_instruction(0)->mutable_variable_argument()->set_field_path(
        "cal.root.bools++");
    SetRoot("");
    // Both passes use the key "k", so the program of depth 101 takes the place of the one of depth
    // 100 in the view.
    CalRunner runner("k", program, true, &view_);
    const std::string status =
        StatusText(runner.Run(api::Interaction()).status());
    if (depth == 100) {
      EXPECT_EQ(status, "OK");
      // One appended element shows that the expression was evaluated and its value stored, beyond
      // the run having ended well.
      EXPECT_EQ(Root().bools_size(), 1);
    } else {
      EXPECT_EQ(status,
                "INVALID_ARGUMENT: Line 0: Expression nested deeper than 100 "
                "levels");
    }
  }
}

TEST_F(CalRunnerTest, EveryRunFetchesTheProgramAnew) {
  CalRunner runner("k", MakeProgram({Emit(0)}), true, &view_);
  // The temporary result of Run lives until the end of the full expression, long enough for
  // EmittedIds to build its string from the delta. The arrow needs a successful run, as there is
  // no result to point to otherwise.
  ASSERT_EQ(EmittedIds(runner.Run(api::Interaction())->delta), "101");

  // A server delta replaces the program: the next run runs the new one.
  api::ConversationParams delta;
  // The entry belongs to delta. The pointer stays valid as long as delta does and is used again
  // below to send the same key without a value.
  api::ProtobufMapEntry* entry = delta.add_param();
  entry->set_key("_program_k");
  entry->mutable_value()->set_protobuf_type("parlon.api.Program");
  // The value travels as serialized bytes next to its full type name, and the runner needs both to
  // get a program back. The new program emits index 2 before index 1, so its "103,102" cannot be
  // mistaken for the old "101".
  entry->mutable_value()->set_protobuf_data(
      MakeProgram({Emit(2), Emit(1)}).SerializeAsString());
  view_.ApplyParamsDelta(delta);
  ASSERT_EQ(EmittedIds(runner.Run(api::Interaction())->delta), "103,102");

  // A value of another type, or one that no type names, fails the run.
  view_.Set("_program_k", api::Interaction());
  // The message has no line number, unlike those in the table: the program is fetched before the
  // first instruction is reached.
  EXPECT_EQ(
      StatusText(runner.Run(api::Interaction()).status()),
      "INVALID_ARGUMENT: Param _program_k is of type parlon.api.Interaction "
      "not parlon.api.Program");
  // Drops the type name along with the data but keeps the key, so applying the delta again
  // replaces the parameter by one that cannot be parsed.
  entry->clear_value();
  view_.ApplyParamsDelta(delta);
  EXPECT_EQ(StatusText(runner.Run(api::Interaction()).status()),
            "INVALID_ARGUMENT: Can't parse param _program_k of unknown type ");
}

TEST_F(CalRunnerTest, AProgramRewritesItselfAndCountsAcrossRuns) {
  // Instruction 1 emits the interaction whose index instruction 0 has just
  // raised by one; the program keeps the count in itself.
  const std::string index_path =
      "_program_k.instruction[1].next_interaction_index";
  // The same field as index_path, by numbers and with its type, because the program both reads and
  // writes it.
  const std::string index_read = "_program_k.2.5[1].3:int32";
  // The stored index starts at 0. The first run raises it to 1 and emits 102, the second raises it
  // to 2 and emits 103, and the third raises it to 3, one past the last of the three interactions.
  CalRunner runner(
      "k",
      MakeProgram(
          {Assign(index_path, Op("ADDITION", {Var(index_read), Int(1)})),
           Emit(0)}),
      true, &view_);
  // Instruction 1 has to be read after instruction 0 has changed it. A run that worked on a copy
  // made at its start would emit 101 here.
  EXPECT_EQ(EmittedIds(runner.Run(api::Interaction())->delta), "102");
  EXPECT_EQ(EmittedIds(runner.Run(api::Interaction())->delta), "103");
  EXPECT_EQ(
      StatusText(runner.Run(api::Interaction()).status()),
      "INVALID_ARGUMENT: Line 1: Emit instruction specified out-of-bounds "
      "interaction index 3. Number of interactions: 3");
}

TEST_F(CalRunnerTest, AProgramThatGrowsItselfRunsTheNewInstructions) {
  // Instruction 0 grows the running program to four instructions (the new
  // ones are NOOPs: an opcode cannot be assigned); the run steps through
  // them to the new end.
  CalRunner runner(
      "k",
      MakeProgram(
          {Assign("_program_k.instruction[3].next_interaction_index", Int(2)),
           Emit(0)}),
      true, &view_);
  util::StatusOr<CalRunner::CalResult> result = runner.Run(api::Interaction());
  ASSERT_TRUE(result.ok()) << StatusText(result.status());
  // Instruction 3 now carries interaction index 2, but as a NOOP it does not use it. If it
  // emitted, the result would be "101,103".
  EXPECT_EQ(EmittedIds(result->delta), "101");
  api::Program program = *view_.Get<api::Program>("_program_k").value();
  // Assigning to element 3 makes the list four long: the two given, one filler at index 2 and the
  // element itself.
  EXPECT_EQ(program.instruction_size(), 4);
}

}  // namespace
}  // namespace parlon
