/*
 * Drives a Processor through whole conversations and checks what it does through its callback. The
 * usual path is a text-format delta built by ServerDelta, turned into a message by Parse, fed to
 * the processor and followed by client answers from OkResult or IgnoreResult. A
 * RecordingProcessorCallback keeps the resulting calls, and Trace or Effects flattens them to
 * lines that can be compared. Expected ids depend on call order within a test, so adding or moving
 * a step shifts the numbers expected after it. Between phases the tests clear the recorder but
 * keep the processor, whose conversation state carries on.
 */
#include "parlon/client/portable/protocol/processor.h"

#include <absl/strings/escaping.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parlon/api/client_input/mic_input.pb.h"
#include "parlon/api/client_op/mic_args.pb.h"
#include "parlon/api/core_types/ui/jwn_result.pb.h"
#include "parlon/api/params/client_execution_params.pb.h"
#include "parlon/api/params/interaction_params.pb.h"
#include "parlon/api/params/request_logging_params.pb.h"
#include "parlon/client/portable/protocol/tests/trace.h"

namespace parlon_client {
namespace {

using parlon::api::ClientInteraction;
using parlon::api::ConversationDelta;
using testing::ElementsAre;
using testing::HasSubstr;

// Execution ids are always "42".
class FixedRandom : public RandomBase {
 public:
  // The caller owns the returned object; since the class has no state, a fresh instance is as good
  // as a copy.
  RandomBase* Clone() const override { return new FixedRandom; }
  uint8_t Rand8() override { return 0; }
  uint16_t Rand16() override { return 0; }
  uint32_t Rand32() override { return 0; }
  uint64_t Rand64() override { return 0; }
  // Ignores the requested bound. The tests depend on this value twice: Run is expected to receive
  // "42" as its id, and OnJavascriptResult must be given "42" to match that run.
  int32_t UnbiasedUniform(int32_t) override { return 42; }
};

// The Processor takes ownership of the random source. A new processor numbers its own interactions
// from 9 again, so tests don't influence each other's ids.
std::unique_ptr<Processor> NewProcessor() {
  return std::make_unique<Processor>(std::make_unique<FixedRandom>());
}

// A printf format whose one %s takes the serialized execution params. The doubled backslashes
// leave the escapes to the text-format parser, which reads at most two hex digits after \x; the
// C++ compiler would swallow the following "e1" into the escape. Logging params come first and
// execution params second, and tests that install a plan rely on this by overwriting param(1).
const char kParams[] =
    "params_delta { param { key: 'prln.request.logging.params' value {"
    "  protobuf_type: 'parlon.api.params.RequestLoggingParams'"
    "  protobuf_data: '\\x1a\\x02e1' } }"  // event_id "e1"
    "  param { key: 'prln.client.execution.params' value {"
    "  protobuf_type: 'parlon.api.params.ClientExecutionParams'"
    "  protobuf_data: '%s' } } }";

// Builds the text of a server delta for conversation c1 with token t1. With batch true the
// execution params hold the bytes 08 01, field 1 set to 1, which the processor reports as
// batch_client_ops_: 1; with false they are empty, so the field keeps its default. Both
// interactions and extra are pasted in as top-level fields.
std::string ServerDelta(bool batch, const std::string& interactions,
                        const std::string& extra = "") {
  // Only the fixed params text passes through this buffer; interactions and extra are appended
  // afterwards as strings, so their length doesn't matter. If kParams outgrew the buffer, snprintf
  // would cut the text short and Parse would report a failure.
  char params[1024];
  snprintf(params, sizeof(params), kParams, batch ? "\\x08\\x01" : "");
  return "conversation_key: 'c1' opaque_token: 't1' " + std::string(params) +
         interactions + extra;
}

// The first operation carries rendering bytes and the second has none, so both forms of dispatch
// are covered. In a trace the second shows as "perform c1 101 b " with a trailing blank where the
// data would be.
const char kTwoOps[] =
    "interaction_delta { interaction_id: 100 from_parlon { client_op {"
    "  client_op_name: 'a' } device_specific_rendering: 'XY' } }"
    "interaction_delta { interaction_id: 101 from_parlon { client_op {"
    "  client_op_name: 'b' } } }";

// A non-empty key names the whats_next_map entry to run on this answer. With an empty key the
// field stays unset instead of being set to an empty string.
ClientInteraction OkResult(const std::string& key = "") {
  ClientInteraction ci = Parse<ClientInteraction>(
      "client_op_result { response_code { status_code: OK } }");
  if (!key.empty()) ci.set_whats_next_key(key);
  return ci;
}

// An answer that settles its operation but adds no interaction to the delta that is sent.
ClientInteraction IgnoreResult() {
  return Parse<ClientInteraction>(
      "client_op_result { response_code { status_code: IGNORE } }");
}

// Drops the debug lines from a trace so that a test can pin down the visible calls without fixing
// the log wording. Error lines stay in.
std::vector<std::string> Effects(const RecordingProcessorCallback& cb) {
  std::vector<std::string> out;
  for (const std::string& line : Trace(cb)) {
    // With start position 0, rfind can match only at the beginning of the line, which makes this a
    // prefix test.
    if (line.rfind("debug ", 0) != 0) out.push_back(line);
  }
  return out;
}

// Keeps the keys in message order, so a comparison also checks how the params are sorted.
std::vector<std::string> ParamKeys(const ConversationDelta& delta) {
  std::vector<std::string> keys;
  for (const auto& entry : delta.params_delta().param()) {
    keys.push_back(entry.key());
  }
  return keys;
}

// With batching on, an answer is held back until both operations are answered, and then a single
// delta carries both.
TEST(ProcessorTest, RoadOfOneBatchedDelta) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(true, kTwoOps)), cb);
  EXPECT_THAT(Trace(cb),
              ElementsAre("debug processor.cc CCL receives delta from Parlon "
                          "Server:",
                          "debug processor.cc batch_client_ops_: 1",
                          "OnDeltaReceived(e1)", "perform c1 100 a XY",
                          "perform c1 101 b ", "OnDeltaProcessed(e1)"));
  cb.Clear();
  // Operation 101 is still open, so this answer is stored and causes nothing but debug lines.
  processor->ProcessInteractionFromUser("c1", 100, OkResult(), cb);
  EXPECT_THAT(Trace(cb),
              ElementsAre("debug processor.cc CCL receives Client Interaction:",
                          "debug processor.cc Not all client ops received: "
                          "returning."));
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 101, OkResult(), cb);
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u) << cb.Describe();
  EXPECT_EQ(Trace(cb)[1], "debug processor.cc CCL sends back delta to server:");
  const ConversationDelta sent = cb.CallsOf("SendToParlonServer")[0].delta;
  EXPECT_EQ(sent.conversation_key(), "c1");
  EXPECT_EQ(sent.opaque_token(), "t1");
  ASSERT_EQ(sent.interaction_delta_size(), 2);
  // The client numbers its own interactions 9, 17, 25 and so on in steps of 8. The server's id is
  // kept in in_response_to, so 9 answers 100 and 17 answers 101.
  EXPECT_EQ(sent.interaction_delta(0).interaction_id(), 9);
  EXPECT_EQ(sent.interaction_delta(0).in_response_to(), 100);
  EXPECT_EQ(sent.interaction_delta(1).interaction_id(), 17);
  EXPECT_EQ(sent.interaction_delta(1).in_response_to(), 101);
  // The server listed logging before execution, but the sent delta has them the other way round,
  // in alphabetical order. That is why the logging params are read from index 1 below.
  EXPECT_THAT(ParamKeys(sent), ElementsAre("prln.client.execution.params",
                                           "prln.request.logging.params"));
  parlon::api::params::RequestLoggingParams logging;
  ASSERT_TRUE(logging.ParseFromString(
      sent.params_delta().param(1).value().protobuf_data()));
  EXPECT_EQ(logging.event_id(), "e1");
  // The incoming logging bytes held only the event id, so this value was added by the processor
  // while it prepared the delta.
  EXPECT_EQ(logging.request_reason_enum(), 1);

  // Sending removes the answers from the next delta but keeps the conversation key and the params.
  const ConversationDelta after = processor->GetDeltaToSend();
  EXPECT_EQ(after.conversation_key(), "c1");
  EXPECT_EQ(after.interaction_delta_size(), 0);
  EXPECT_EQ(ParamKeys(after), ParamKeys(sent));
}

TEST(ProcessorTest, NegativeAnswers) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(true, kTwoOps)), cb);
  cb.Clear();
  // An answer for another conversation is dropped without even a debug line, whereas an unknown id
  // in the current conversation is logged.
  processor->ProcessInteractionFromUser("c2", 100, OkResult(), cb);
  EXPECT_TRUE(cb.calls().empty());
  processor->ProcessInteractionFromUser("c1", 555, OkResult(), cb);
  EXPECT_THAT(Trace(cb), ElementsAre("debug processor.cc Interaction not in "
                                     "pending list: will not be processed."));
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 100, OkResult(), cb);
  // IGNORE still counts as the last missing answer, so it completes the batch. The delta then
  // holds one interaction, the OK for 100.
  processor->ProcessInteractionFromUser("c1", 101, IgnoreResult(), cb);
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u);
  EXPECT_EQ(cb.CallsOf("SendToParlonServer")[0].delta.interaction_delta_size(),
            1);
}

TEST(ProcessorTest, UnbatchedResultsAreSentAlone) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(false, kTwoOps)), cb);
  cb.Clear();
  // An ignored operation gives the server nothing to learn, so no call beyond debug lines may
  // appear. The OK that follows goes out in a delta of its own.
  processor->ProcessInteractionFromUser("c1", 101, IgnoreResult(), cb);
  EXPECT_TRUE(Effects(cb).empty()) << cb.Describe();
  processor->ProcessInteractionFromUser("c1", 100, OkResult(), cb);
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u);
  EXPECT_EQ(cb.CallsOf("SendToParlonServer")[0].delta.interaction_delta_size(),
            1);
}

// Some user inputs are turned into client operations on the spot instead of being sent to the
// server. The ids run on through all three inputs: 9 for the TTS step, 17 for the mic step and 25
// for the last one.
TEST(ProcessorTest, UserInteractionIdsTtsAndMic) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessInteractionFromUser(
      Parse<ClientInteraction>("client_input { client_input_name: 'tts.CANCEL' "
                               "}"),
      false, cb);
  // The double blank after "perform" is the empty conversation key, as no server delta has arrived
  // yet.
  EXPECT_THAT(Trace(cb), ElementsAre("perform  9 tts.STOP "));
  cb.Clear();
  parlon::api::client_input::MicInputParam mic;
  mic.set_behavior(parlon::api::client_input::MicInputParam::OPEN_MIC);
  ClientInteraction activate;
  activate.mutable_client_input()->set_client_input_name("mic.ACTIVATE");
  // This reference points into the map inside activate, so changing param further down changes the
  // message that is passed in again.
  auto& param =
      (*activate.mutable_client_input()->mutable_params())["mic_input_params"];
  param.set_protobuf_type("parlon.api.client_input.MicInputParam");
  param.set_protobuf_data(mic.SerializeAsString());
  processor->ProcessInteractionFromUser(activate, false, cb);
  ASSERT_THAT(Effects(cb), ElementsAre("perform  17 mic.UPDATE "));
  const parlon::api::ClientOp op =
      cb.CallsOf("PerformClientOperation")[0].client_op;
  ASSERT_EQ(op.args().arg_size(), 1);
  EXPECT_EQ(op.args().arg(0).key(), "mic_behavior_args");
  EXPECT_EQ(op.args().arg(0).value().protobuf_type(),
            "parlon.api.client_op.MicBehaviorArgs");
  // The behavior set in the input must come out as the matching value of the operation's own enum.
  // The open mic mode must be present too, although the input never set it.
  parlon::api::client_op::MicBehaviorArgs args;
  ASSERT_TRUE(args.ParseFromString(op.args().arg(0).value().protobuf_data()));
  EXPECT_EQ(args.behavior(), parlon::api::client_op::MicBehaviorArgs::OPEN_MIC);
  EXPECT_TRUE(args.has_open_mic_mode());

  // A mic input with the wrong type name is an ordinary interaction: sent.
  cb.Clear();
  param.set_protobuf_type("other");
  processor->ProcessInteractionFromUser(activate, false, cb);
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u);
  const ConversationDelta sent = cb.CallsOf("SendToParlonServer")[0].delta;
  ASSERT_EQ(sent.interaction_delta_size(), 2);
  // Interaction 17 from the mic step travels along with the new one, 25. Interaction 9 from the
  // TTS step doesn't appear, so it left nothing to send.
  EXPECT_EQ(sent.interaction_delta(0).interaction_id(), 17);
  EXPECT_EQ(sent.interaction_delta(1).interaction_id(), 25);
}

// A delta with a different conversation key drops the pending operations and stored answers. The
// token t1 survives because the new delta brings none of its own.
TEST(ProcessorTest, AnotherKeyClearsAllButTheToken) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(true, kTwoOps)), cb);
  // Batching holds this answer back, so there is a stored answer to lose when the key changes.
  processor->ProcessInteractionFromUser("c1", 100, OkResult(), cb);
  cb.Clear();
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>("conversation_key: 'c2'"), cb);
  EXPECT_EQ(Trace(cb)[1], "debug processor.cc CCL cleared conversation.");
  const ConversationDelta d = processor->GetDeltaToSend();
  EXPECT_EQ(d.conversation_key(), "c2");
  EXPECT_EQ(d.opaque_token(), "t1");
  EXPECT_EQ(d.interaction_delta_size(), 0);
  // Operation 101 was open under c1. Asking with the current key c2 gets past the conversation
  // check, so this shows that the pending list itself was emptied.
  processor->ProcessInteractionFromUser("c2", 101, OkResult(), cb);
  EXPECT_EQ(Trace(cb).back(),
            "debug processor.cc Interaction not in pending "
            "list: will not be processed.");
}

// A terminated conversation is still cleared when the next user interaction comes in: the recorder
// is emptied after the delta, yet the clearing is the first line logged for the input. The input
// is then sent without a conversation key.
TEST(ProcessorTest, TerminatedConversationThenUserInteraction) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(
          ServerDelta(false, kTwoOps, "conversation_terminated: true")),
      cb);
  cb.Clear();
  processor->ProcessInteractionFromUser(
      Parse<ClientInteraction>("client_input { client_input_name: 'x' }"),
      false, cb);
  EXPECT_EQ(Trace(cb)[0], "debug processor.cc CCL cleared conversation.");
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u);
  EXPECT_FALSE(
      cb.CallsOf("SendToParlonServer")[0].delta.has_conversation_key());
}

// The plan starts two blocks side by side, while the interactions inside one block run one after
// another. Block 0 holds 11 and block 1 holds 12 then 13, so 11 and 12 are performed at once and
// 13 waits for the answer to 12.
TEST(ProcessorTest, PlanDelta) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  parlon::api::params::ClientExecutionParams execution =
      Parse<parlon::api::params::ClientExecutionParams>(
          "execution_plan {"
          " basic_blocks { block_num: 0 interaction_ids: 11 }"
          " basic_blocks { block_num: 1 interaction_ids: [12, 13] }"
          " instructions { opcode: START_BBS bb_args: [0, 1] }"
          " instructions { opcode: JOIN_BBS bb_args: [0, 1] }"
          " instructions { opcode: SEND_RESPONSE }"
          " instructions { opcode: FINISH } }");
  ConversationDelta delta = Parse<ConversationDelta>(ServerDelta(
      false,
      "interaction_delta { interaction_id: 11 from_parlon { client_op {} } }"
      "interaction_delta { interaction_id: 12 from_parlon { client_op {} } }"
      "interaction_delta { interaction_id: 13 from_parlon { client_op {} } }"));
  // Index 1 is the execution params entry of kParams; its bytes are replaced by the plan.
  delta.mutable_params_delta()
      ->mutable_param(1)
      ->mutable_value()
      ->set_protobuf_data(execution.SerializeAsString());
  processor->ProcessDeltaFromParlon(delta, cb);
  // The two trailing blanks come from an empty operation name and empty data.
  EXPECT_THAT(Effects(cb), ElementsAre("OnDeltaReceived(e1)", "perform c1 11  ",
                                       "perform c1 12  "));
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 12, OkResult(), cb);
  EXPECT_THAT(Effects(cb), ElementsAre("perform c1 13  "));
  EXPECT_THAT(Trace(cb), testing::Contains("debug processor.cc Execution plan "
                                           "hasn't finished yet"));
  cb.Clear();
  // Answering 11 ends block 0, but the join holds until 13 ends block 1. Only then is the delta
  // reported as processed and one delta with the three answers sent.
  processor->ProcessInteractionFromUser("c1", 11, OkResult(), cb);
  processor->ProcessInteractionFromUser("c1", 13, OkResult(), cb);
  ASSERT_THAT(Effects(cb), ElementsAre("OnDeltaProcessed(e1)",
                                       testing::StartsWith("send ")));
  EXPECT_EQ(cb.CallsOf("SendToParlonServer")[0].delta.interaction_delta_size(),
            3);
}

// An answer that names a JWN program is handed to that program instead of the server. Here the
// interpreter isn't ready at first, so the test covers waiting, running, and performing the
// operations from the result.
TEST(ProcessorTest, WhatsNextRoad) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(
          false,
          "interaction_delta { interaction_id: 100 from_parlon { client_op {"
          "  client_op_name: 'a' } } }",
          "whats_next_map { key: 'k' value { jwn_program: 'P' } }")),
      cb);
  // Receiving the program is enough to request initialization, before the delta's own operation is
  // performed. The two wildcards skip the opening debug lines.
  EXPECT_THAT(
      Trace(cb),
      ElementsAre(
          testing::_, testing::_, "IsInitialized()", "IsInitialized()",
          "debug jwn_runner.cc Requesting JWN initialization.", "Initialize()",
          "debug processor.cc Added JWN entry for key k", "OnDeltaReceived(e1)",
          "perform c1 100 a ", "OnDeltaProcessed(e1)"));
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 100, OkResult("k"), cb);
  EXPECT_EQ(Trace(cb).back(),
            "debug jwn_runner.cc Initialization not "
            "complete. Keeping delta pending.");
  EXPECT_TRUE(cb.CallsOf("SendToParlonServer").empty());
  cb.Clear();
  // The flag must be set before the notification, because the processor asks the callback again
  // and doesn't rely on the notification alone.
  cb.set_initialized(true);
  processor->OnInitializationDone("", cb);
  ASSERT_EQ(cb.CallsOf("Run").size(), 1u) << cb.Describe();
  const RecordedCall run = cb.CallsOf("Run")[0];
  EXPECT_EQ(run.args[0], "42");
  // The script is the program text, a newline and a call to jwnMain with the pending delta as its
  // quoted argument. The prefix is 11 characters and the closing part 3, so the argument is the
  // script without those 14.
  const std::string prefix = "P\njwnMain('";
  ASSERT_EQ(run.args[1].compare(0, prefix.size(), prefix), 0);
  std::string argument =
      run.args[1].substr(prefix.size(), run.args[1].size() - prefix.size() - 3);
  EXPECT_EQ(run.args[1].substr(run.args[1].size() - 3), "');");
  // Web-safe Base64 without padding contains no quote or backslash that could end or alter the
  // JavaScript string literal.
  EXPECT_EQ(
      argument.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  std::string bytes;
  ASSERT_TRUE(absl::WebSafeBase64Unescape(argument, &bytes));
  ConversationDelta pending;
  ASSERT_TRUE(pending.ParseFromString(bytes));
  ASSERT_EQ(pending.interaction_delta_size(), 1);
  EXPECT_EQ(pending.interaction_delta(0).interaction_id(), 9);

  cb.Clear();
  parlon::api::core_types::JwnResult result =
      Parse<parlon::api::core_types::JwnResult>(
          "next_delta { interaction_delta { interaction_id: 200 from_parlon {"
          " client_op { client_op_name: 'z' } } } } keep_alive: false");
  // The result comes back in standard Base64, unlike the web-safe form used for the argument. Its
  // id must equal the one given to Run.
  processor->OnJavascriptResult(
      "42", absl::Base64Escape(result.SerializeAsString()), "", cb);
  EXPECT_THAT(Trace(cb),
              testing::Contains("debug processor.cc Valid JWN result "
                                "received. Processing."));
  // The result's delta names no conversation or event, yet the operation runs under c1 and the
  // event id is still e1.
  EXPECT_THAT(Effects(cb),
              ElementsAre("perform c1 200 z ", "OnDeltaProcessed(e1)"));
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 200, OkResult(), cb);
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u) << cb.Describe();
  const ConversationDelta sent = cb.CallsOf("SendToParlonServer")[0].delta;
  // Only the new answer, 17, is sent. Answer 9 was given to the program and isn't sent again.
  ASSERT_EQ(sent.interaction_delta_size(), 1);
  EXPECT_EQ(sent.interaction_delta(0).interaction_id(), 17);
}

// One row of the JavascriptResults table. The log text must equal a whole line from Trace, not
// just part of one. The result is a std::string because some rows build it with Base64Escape, and
// a plain pointer into that temporary would dangle.
struct JsCase {
  const char* name;
  const char* id;
  std::string result;
  const char* error;
  const char* log;  // the processor's text, first line
  bool sends;
};

TEST(ProcessorTest, JavascriptResults) {
  // An outdated id is only logged, while an interpreter error sends the original delta to the
  // server. The two bad results fail at different stages: "!!!" isn't Base64, whereas FF FF
  // decodes but is an unfinished varint and can't be parsed. The expected error lines end at
  // conversation_key because Trace cuts the multi-line delta at its first newline.
  const JsCase cases[] = {
      {"ok", "42", "", "",
       "debug processor.cc Valid JWN result received. "
       "Processing.",
       false},
      {"obsolete", "7", "", "",
       "debug processor.cc Delta with id 7returned "
       "obsolete result.",
       false},
      {"error text", "42", "", "boom",
       "error JWN interpreter emitted an "
       "error. Returning original delta to "
       "server: conversation_key: \"c1\"",
       true},
      {"not Base64", "42", "!!!", "",
       "error JWN interpreter emitted an error. "
       "Returning original delta to server: "
       "conversation_key: \"c1\"",
       true},
      {"not a result", "42", absl::Base64Escape("\xff\xff"), "",
       "error JWN interpreter emitted an error. Returning original delta to "
       "server: conversation_key: \"c1\"",
       true},
  };
  for (const JsCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto processor = NewProcessor();
    RecordingProcessorCallback cb;
    // With the interpreter ready from the start, the answer below starts the run immediately, and
    // its id is the one the rows match or miss.
    cb.set_initialized(true);
    processor->ProcessDeltaFromParlon(
        Parse<ConversationDelta>(ServerDelta(
            false, kTwoOps,
            "whats_next_map { key: 'k' value { jwn_program: 'P' } }")),
        cb);
    processor->ProcessInteractionFromUser("c1", 100, OkResult("k"), cb);
    ASSERT_EQ(cb.CallsOf("Run").size(), 1u);
    cb.Clear();
    processor->OnJavascriptResult(c.id, c.result, c.error, cb);
    EXPECT_THAT(Trace(cb), testing::Contains(c.log)) << cb.Describe();
    EXPECT_EQ(cb.CallsOf("SendToParlonServer").size(), c.sends ? 1u : 0u);
  }
  // On a processor that never started a run there is no delta to fall back on, so the result is
  // reported as an error.
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->OnJavascriptResult("1", "", "", cb);
  EXPECT_EQ(Trace(cb).back(),
            "error Error in JWN: no pending delta was stored "
            "but evaluation was requested");
}

// The application reports success but is still not initialised: the run
// cannot start, and the waiting delta goes to the server.
TEST(ProcessorTest, FailedDeferredRunSendsThePendingDelta) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(
          false, kTwoOps,
          "whats_next_map { key: 'k' value { jwn_program: 'P' } }")),
      cb);
  processor->ProcessInteractionFromUser("c1", 100, OkResult("k"), cb);
  cb.Clear();
  // The recorder's initialized flag is left at its default of false, which contradicts the empty
  // error text passed here.
  processor->OnInitializationDone("", cb);
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u) << cb.Describe();
  EXPECT_EQ(cb.CallsOf("SendToParlonServer")[0].delta.interaction_delta_size(),
            1);
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 101, OkResult("k"), cb);
  // This time the notification itself carries an error. It is logged as aborted, and the delta
  // with the answer to 101 still reaches the server.
  processor->OnInitializationDone("bad lib", cb);
  EXPECT_THAT(Trace(cb), testing::Contains("error generic::aborted: Library "
                                           "initialization failed: bad lib"))
      << cb.Describe();
  EXPECT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u);
}

// A CAL program that emits its interaction 0, which has id 300, and then returns. The trailing
// extra argument of ServerDelta puts it under key k.
const char kCalDelta[] =
    "whats_next_map { key: 'k' value { program {"
    "  instruction { opcode: EMIT next_interaction_index: 0 }"
    "  instruction { opcode: RETURN }"
    "  interaction { interaction_id: 300 from_parlon { client_op {"
    "    client_op_name: 'cal' } } } } } }";

// A CAL program runs within the processor: Effects shows neither Initialize nor Run, just the
// emitted operation being performed.
TEST(ProcessorTest, CalProgramBoundToAKey) {
  auto processor = NewProcessor();
  RecordingProcessorCallback cb;
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(false, kTwoOps, kCalDelta)), cb);
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 100, OkResult("k"), cb);
  EXPECT_THAT(Effects(cb),
              ElementsAre("perform c1 300 cal ", "OnDeltaProcessed(e1)"))
      << cb.Describe();
  EXPECT_THAT(Trace(cb), testing::Contains("debug processor.cc CCL marks "
                                           "interaction stale, id : 300"));
  // Interactions emitted by the program are recorded as STALE in a param under their id. The
  // user's own answer, 9, must not be marked.
  auto stale = processor->GetParam("prln.interaction.params");
  ASSERT_NE(stale, nullptr);
  parlon::api::params::InteractionParams params;
  ASSERT_TRUE(params.ParseFromString(stale->protobuf_data()));
  EXPECT_EQ(params.interaction_status().at(300),
            parlon::api::params::InteractionParams::STALE);
  EXPECT_EQ(params.interaction_status().count(9), 0u);
  // The runner ran once: the next answer with its key is sent directly,
  // with the emitted interaction and both answers.
  cb.Clear();
  processor->ProcessInteractionFromUser("c1", 101, OkResult("k"), cb);
  ASSERT_EQ(cb.CallsOf("SendToParlonServer").size(), 1u) << cb.Describe();
  const ConversationDelta sent = cb.CallsOf("SendToParlonServer")[0].delta;
  ASSERT_EQ(sent.interaction_delta_size(), 3);
  // The emitted interaction sits between the two answers, in the order in which they arose.
  EXPECT_EQ(sent.interaction_delta(1).interaction_id(), 300);
  // Params whose key starts with an underscore must not reach the server.
  for (const auto& entry : sent.params_delta().param()) {
    EXPECT_NE(entry.key()[0], '_') << entry.key();
  }
}

// A callback that answers every client operation at once, from inside the
// call, and may clear the conversation while doing so.
class AnsweringCallback : public RecordingProcessorCallback {
 public:
  // Not owned, and must be set before the first operation is performed, since the override
  // dereferences it.
  Processor* processor = nullptr;
  bool cancel = false;
  // Re-enters the processor while its own dispatch is still on the stack, which makes it depend on
  // state that may change during the callback. The method is const, but the pointer leads to a
  // non-const Processor, so these calls are allowed.
  void PerformClientOperation(const std::string& key, int id,
                              const parlon::api::ClientOp& op, const char* data,
                              unsigned size) const override {
    // Recording comes first because the answer below may trigger the next operation from inside
    // this call. Otherwise 12 would be recorded ahead of 11.
    RecordingProcessorCallback::PerformClientOperation(key, id, op, data, size);
    if (cancel) processor->CancelConversation(*this);
    processor->ProcessInteractionFromUser(key, id, OkResult(), *this);
  }
};

// Without cancelling, the three operations are performed and answered within a single
// ProcessDeltaFromParlon call, including the final send. With cancelling, the first operation
// clears the conversation, so its answer and the rest of the plan lead nowhere.
TEST(ProcessorTest, CallbackCallsBackIntoTheProcessor) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    auto processor = NewProcessor();
    AnsweringCallback cb;
    cb.processor = processor.get();
    cb.cancel = cancel;
    parlon::api::params::ClientExecutionParams execution =
        Parse<parlon::api::params::ClientExecutionParams>(
            "execution_plan {"
            " basic_blocks { block_num: 0 interaction_ids: [11, 12] }"
            " basic_blocks { block_num: 1 interaction_ids: 13 }"
            " instructions { opcode: START_BBS bb_args: [0, 1] }"
            " instructions { opcode: JOIN_BBS bb_args: [0, 1] }"
            " instructions { opcode: FINISH } }");
    ConversationDelta delta = Parse<ConversationDelta>(ServerDelta(
        false,
        "interaction_delta { interaction_id: 11 from_parlon { client_op {} } }"
        "interaction_delta { interaction_id: 12 from_parlon { client_op {} } }"
        "interaction_delta { interaction_id: 13 from_parlon { client_op {} } "
        "}"));
    delta.mutable_params_delta()
        ->mutable_param(1)
        ->mutable_value()
        ->set_protobuf_data(execution.SerializeAsString());
    processor->ProcessDeltaFromParlon(delta, cb);
    // Cancelled from inside the first dispatch, the plan stops there.
    EXPECT_EQ(cb.CallsOf("PerformClientOperation").size(), cancel ? 1u : 3u)
        << cb.Describe();
    // The plan has no SEND_RESPONSE instruction, so reaching FINISH is enough for the answers to
    // be sent.
    EXPECT_EQ(cb.CallsOf("OnDeltaProcessed").size(), cancel ? 0u : 1u);
    EXPECT_EQ(cb.CallsOf("SendToParlonServer").size(), cancel ? 0u : 1u);
  }
}

// One conversation through the plan runner, a CAL program, the What's Next
// runner and a cancellation.
void RunEveryPart(RecordingProcessorCallback* cb) {
  auto processor = NewProcessor();
  ConversationDelta plan = Parse<ConversationDelta>(ServerDelta(
      false,
      "interaction_delta { interaction_id: 11 from_parlon { client_op {} } }"
      "interaction_delta { interaction_id: 12 from_parlon { client_op {} } }"));
  plan.mutable_params_delta()
      ->mutable_param(1)
      ->mutable_value()
      ->set_protobuf_data(
          Parse<parlon::api::params::ClientExecutionParams>(
              "execution_plan {"
              " basic_blocks { block_num: 0 interaction_ids: [11, 12] }"
              " instructions { opcode: START_BBS bb_args: 0 }"
              " instructions { opcode: JOIN_BBS bb_args: 0 }"
              " instructions { opcode: FINISH } }")
              .SerializeAsString());
  processor->ProcessDeltaFromParlon(plan, *cb);
  processor->ProcessInteractionFromUser("c1", 11, OkResult(), *cb);
  processor->ProcessInteractionFromUser("c1", 12, OkResult(), *cb);

  // This delta keeps the key c1 but carries no plan, so operation 100 is performed directly. It
  // binds k to the CAL program and j to the JWN program.
  processor->ProcessDeltaFromParlon(
      Parse<ConversationDelta>(ServerDelta(
          false,
          "interaction_delta { interaction_id: 100 from_parlon { client_op {"
          "  client_op_name: 'a' } } }",
          std::string(kCalDelta) +
              "whats_next_map { key: 'j' value { jwn_program: 'P' } }")),
      *cb);
  // The steps form a chain: answering 100 with k emits 300, and answering 300 with j starts the
  // JWN run. That run waits until initialization is reported two lines later, and then takes the
  // result for id 42.
  processor->ProcessInteractionFromUser("c1", 100, OkResult("k"), *cb);
  processor->ProcessInteractionFromUser("c1", 300, OkResult("j"), *cb);
  cb->set_initialized(true);
  processor->OnInitializationDone("", *cb);
  parlon::api::core_types::JwnResult result =
      Parse<parlon::api::core_types::JwnResult>(
          "next_delta { interaction_delta { interaction_id: 200 from_parlon {"
          " client_op { client_op_name: 'z' } } } }");
  processor->OnJavascriptResult(
      "42", absl::Base64Escape(result.SerializeAsString()), "", *cb);
  processor->CancelConversation(*cb);
}

// Turning debug texts off must not alter any other call. Both runs use a new processor and the
// fixed random source, so their traces can be compared line by line.
TEST(ProcessorTest, CallbackWithoutDebugTextsGetsEverythingElseAlike) {
  RecordingProcessorCallback with_texts;
  RunEveryPart(&with_texts);
  for (const char* tag :
       {"processor.cc", "exec_plan_helper.cc", "jwn_runner.cc"}) {
    // Each of the three components must have logged something; otherwise the comparison below
    // would say little about its handling of the switch.
    EXPECT_THAT(
        Trace(with_texts),
        testing::Contains(testing::StartsWith(std::string("debug ") + tag)));
  }
  // Operation 200 comes from the JavaScript result, so its presence proves that the first run got
  // through the whole chain.
  ASSERT_THAT(Effects(with_texts), testing::Contains("perform c1 200 z "));

  RecordingProcessorCallback without_texts;
  without_texts.set_wants_debug_texts(false);
  RunEveryPart(&without_texts);
  EXPECT_TRUE(without_texts.CallsOf("LogDebug").empty());
  EXPECT_EQ(Trace(without_texts), Effects(with_texts));
}

}  // namespace
}  // namespace parlon_client
