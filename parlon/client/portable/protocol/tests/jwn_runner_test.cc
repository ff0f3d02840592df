/*
 * Tests JwnRunner with a recording callback and a counting random source, so that execution ids
 * are known beforehand. A script is stored under a key with AddEntry; RunWhatsNext finds it by the
 * key in the delta and passes it to the callback's Run, and ProcessJwnResult takes the Base64
 * result under the same execution id. Further tests cover a delta held during initialization until
 * OnInitializationDone, and the parameter changes that MaybeAddExecutionPlanToDelta makes in a
 * delta.
 */
#include "parlon/client/portable/protocol/whatsnext/jwn_runner.h"

#include <absl/strings/escaping.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "parlon/api/core_types/ui/jwn_result.pb.h"
#include "parlon/api/params/client_execution_params.pb.h"
#include "parlon/api/params/internal_execution_params.pb.h"
#include "parlon/client/portable/protocol/tests/trace.h"
#include "util/task/codes.h"

namespace parlon_client {
namespace {

using parlon::api::ConversationDelta;

// UnbiasedUniform ignores its bound and returns 5, 6, 7 and so on, so a runner's first execution
// has id "5" and its second "6". A clone starts again at 5 instead of going on from the current
// count.
class CountingRandom : public RandomBase {
 public:
  RandomBase* Clone() const override { return new CountingRandom; }
  uint8_t Rand8() override { return 0; }
  uint16_t Rand16() override { return 0; }
  uint32_t Rand32() override { return 0; }
  uint64_t Rand64() override { return 0; }
  int32_t UnbiasedUniform(int32_t) override { return next_++; }

 private:
  int32_t next_ = 5;
};

// Standard Base64 of this key holds '+' and '/'; the web-safe form does not.
const char kKey[] = "\xfb\xff\xbf";

ConversationDelta KeyedDelta(const std::string& key) {
  ConversationDelta delta;
  delta.set_conversation_key("c1");
  delta.add_interaction_delta()->mutable_from_client()->set_whats_next_key(key);
  return delta;
}

// Builds a result in the form ProcessJwnResult takes: the message is serialized first and then
// written in standard Base64.
std::string ResultText(const std::string& text) {
  return absl::Base64Escape(
      Parse<parlon::api::core_types::JwnResult>(text).SerializeAsString());
}

TEST(JwnRunnerTest, RunScriptKeyAndKeepAlive) {
  // The bytes fb ff bf split into the six-bit values 62, 63, 62, 63, which is "+/+/". This check
  // fails early if the key is changed to one without those characters.
  ASSERT_NE(absl::Base64Escape(kKey).find_first_of("+/"), std::string::npos);
  JwnRunner runner(std::make_unique<CountingRandom>());
  RecordingProcessorCallback cb;
  cb.set_initialized(true);
  runner.AddEntry(kKey, "P");
  const ConversationDelta delta = KeyedDelta(kKey);
  ASSERT_TRUE(runner.HasEntry(delta));
  ASSERT_TRUE(runner.RunWhatsNext(delta, cb).ok());
  ASSERT_EQ(cb.CallsOf("Run").size(), 1u);
  EXPECT_EQ(cb.CallsOf("Run")[0].args[0], "5");
  // The script is the stored text, a newline and a call of jwnMain with the serialized delta.
  // Web-safe Base64 contains no quote, backslash or newline, so the delta cannot break out of the
  // quoted argument.
  EXPECT_EQ(cb.CallsOf("Run")[0].args[1],
            "P\njwnMain('" +
                absl::WebSafeBase64Escape(delta.SerializeAsString()) + "');");
  EXPECT_THAT(Trace(cb), testing::Contains("debug jwn_runner.cc Sending "
                                           "pending delta with id:5"));

  JwnRunner::JwnResult kept;
  // With keep_alive the entry outlives its result, so the same delta can be run again; that run
  // gets id 6.
  ASSERT_TRUE(
      runner
          .ProcessJwnResult("5", ResultText("keep_alive: true"), "", cb, &kept)
          .ok());
  EXPECT_TRUE(runner.HasEntry(delta));
  ASSERT_TRUE(runner.RunWhatsNext(delta, cb).ok());
  JwnRunner::JwnResult old;
  // Id 5 already has its result and run 6 has been started, so a further result for 5 is answered
  // with CANCELLED.
  EXPECT_EQ(runner.ProcessJwnResult("5", "", "", cb, &old).error_code(),
            util::error::CANCELLED);
  JwnRunner::JwnResult dropped;
  // This result does not set keep_alive, so the entry goes away once it is processed and the next
  // run finds no key.
  ASSERT_TRUE(runner
                  .ProcessJwnResult("6", ResultText("fallback_to_server: true"),
                                    "", cb, &dropped)
                  .ok());
  EXPECT_TRUE(dropped.fallback_to_server);
  EXPECT_FALSE(runner.HasEntry(delta));
  EXPECT_EQ(runner.RunWhatsNext(delta, cb).error_message(),
            "No WhatsNextKey for entry found");
}

TEST(JwnRunnerTest, InitialisationStates) {
  JwnRunner runner(std::make_unique<CountingRandom>());
  RecordingProcessorCallback cb;
  runner.AddEntry("k", "P");
  // The recorder answers IsInitialized with false at first, and Initialize has not been called, so
  // the run is refused.
  EXPECT_EQ(runner.RunWhatsNext(KeyedDelta("k"), cb).error_message(),
            "JwnRunner is not initialized or being initialized");
  runner.Initialize(cb);
  // A repeated Initialize while the first is under way must not reach the callback again.
  runner.Initialize(cb);
  EXPECT_EQ(cb.CallsOf("Initialize").size(), 1u);
  // During initialization a run is accepted but no script starts: the delta is held, and
  // OnInitializationDone hands it back below.
  ASSERT_TRUE(runner.RunWhatsNext(KeyedDelta("k"), cb).ok());
  EXPECT_TRUE(cb.CallsOf("Run").empty());
  bool send = false;
  ConversationDelta back;
  // The text "lib" reports a failed initialization. The held delta comes back in `back` with
  // `send` set, and the error stays: later runs are refused even when the callback says it is
  // initialized.
  util::Status status = runner.OnInitializationDone("lib", cb, &send, &back);
  EXPECT_EQ(status.error_code(), util::error::ABORTED);
  EXPECT_EQ(status.error_message(), "Library initialization failed: lib");
  EXPECT_TRUE(send);
  EXPECT_EQ(back.conversation_key(), "c1");
  EXPECT_TRUE(runner.HasError());
  cb.set_initialized(true);
  EXPECT_EQ(runner.RunWhatsNext(KeyedDelta("k"), cb).error_message(),
            "JwnRunner encountered an error during initialization");
}

// The two results fail at different stages: "%%%" is not Base64, while "/w==" decodes to the
// single byte ff, an unfinished varint that cannot be parsed as a message. Both must give the same
// status, return the original delta and leave the entry in place.
TEST(JwnRunnerTest, BadResultsKeepTheOriginalDelta) {
  for (const std::string& result : {std::string("%%%"), std::string("/w==")}) {
    SCOPED_TRACE(result);
    JwnRunner runner(std::make_unique<CountingRandom>());
    RecordingProcessorCallback cb;
    cb.set_initialized(true);
    runner.AddEntry("k", "P");
    ASSERT_TRUE(runner.RunWhatsNext(KeyedDelta("k"), cb).ok());
    JwnRunner::JwnResult out;
    util::Status status = runner.ProcessJwnResult("5", result, "", cb, &out);
    EXPECT_EQ(status.error_code(), util::error::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(),
              "Result returned from JWN is not a valid JWNResult");
    EXPECT_EQ(out.original_delta.conversation_key(), "c1");
    EXPECT_TRUE(runner.HasEntry(KeyedDelta("k")));
  }
}

// Writes `internal` as "prln.server_only.execution.params" of a delta with
// interactions 1 and 2.
ConversationDelta PlanRequest(const std::string& internal) {
  ConversationDelta delta;
  delta.add_interaction_delta()->set_interaction_id(1);
  delta.add_interaction_delta()->set_interaction_id(2);
  auto* param = delta.mutable_params_delta()->add_param();
  param->set_key("prln.server_only.execution.params");
  param->mutable_value()->set_protobuf_type(
      "parlon.api.params.InternalExecutionParams");
  param->mutable_value()->set_protobuf_data(
      Parse<parlon::api::params::InternalExecutionParams>(internal)
          .SerializeAsString());
  return delta;
}

TEST(JwnRunnerTest, MaybeAddExecutionPlanToDelta) {
  JwnRunner runner(std::make_unique<CountingRandom>());
  // The root block names interaction 2 before 1, the reverse of their order in the delta, which
  // shows that the plan follows the block.
  ConversationDelta delta = PlanRequest(
      "generate_execution_plan: true root_block { interaction_blocks {"
      " interaction_id: 2 } interaction_blocks { interaction_id: 1 } }");
  ASSERT_TRUE(runner.MaybeAddExecutionPlanToDelta(&delta));
  // The client parameter is put in front, so the one from the request moves to index 1. It stays
  // in the list, but its data is emptied.
  ASSERT_EQ(delta.params_delta().param_size(), 2);
  EXPECT_EQ(delta.params_delta().param(0).key(),
            "prln.client.execution.params");
  parlon::api::params::ClientExecutionParams client;
  ASSERT_TRUE(client.ParseFromString(
      delta.params_delta().param(0).value().protobuf_data()));
  EXPECT_TRUE(client.batch_client_op_results());
  ASSERT_EQ(client.execution_plan().basic_blocks_size(), 1);
  EXPECT_THAT(client.execution_plan().basic_blocks(0).interaction_ids(),
              testing::ElementsAre(2, 1));
  EXPECT_EQ(delta.params_delta().param(1).value().protobuf_data(), "");

  // Without generate_execution_plan nothing is added and the answer is false, yet the data of the
  // server-only parameter is still emptied.
  ConversationDelta no_plan = PlanRequest("root_block {}");
  EXPECT_FALSE(runner.MaybeAddExecutionPlanToDelta(&no_plan));
  ASSERT_EQ(no_plan.params_delta().param_size(), 1);
  EXPECT_EQ(no_plan.params_delta().param(0).value().protobuf_data(), "");

  ConversationDelta none;
  none.add_interaction_delta()->set_interaction_id(1);
  // Comparing serialized bytes also catches an empty params_delta left behind by a mutable
  // accessor, since a present submessage is written even when it is empty.
  const std::string before = none.SerializeAsString();
  EXPECT_FALSE(runner.MaybeAddExecutionPlanToDelta(&none));
  EXPECT_EQ(none.SerializeAsString(), before);
}

}  // namespace
}  // namespace parlon_client
