// The recording callback that the engine's tests rely on keeps every call,
// its arguments and its messages in call order; the interface's own
// defaults do nothing and answer false.
#include "parlon/client/portable/protocol/testing/recording_processor_callback.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace parlon_client {
namespace {

// Silent overrides nothing, so it compiles only while the interface has no pure virtual methods.
// The first three calls have no result to check; completing them is the test.
TEST(ProcessorCallbackTest, DefaultsDoNothingAndAnswerFalse) {
  struct Silent : ProcessorCallback {};
  const Silent silent;
  const ProcessorCallback& callback = silent;
  parlon::api::ClientOp op;
  callback.PerformClientOperation("key", 9, op, "xy", 2);
  callback.SendToParlonServer(parlon::api::ConversationDelta());
  callback.Run("1", "script");
  EXPECT_FALSE(callback.IsInitialized());
  EXPECT_FALSE(callback.HasContentStore());
}

// Calls go through a const reference to the interface, as the engine makes them, while the test
// changes settings through the recorder itself.
TEST(RecordingProcessorCallbackTest, RecordsEveryCallInOrder) {
  RecordingProcessorCallback recorder;
  const ProcessorCallback& callback = recorder;
  parlon::api::ClientOp op;
  op.set_client_op_name("open_app");
  parlon::api::ConversationDelta delta;
  delta.set_opaque_token("token");
  // The zero byte in the middle shows that data is recorded by its size and not as a C string. The
  // array has no terminator, so the length 3 must go with it.
  const char rendering[] = {'a', '\0', 'b'};

  callback.PerformClientOperation("conversation", 17, op, rendering, 3);
  // Null data with size 0 lets the test tell "no data" from data that happens to be empty.
  callback.PerformClientOperation("conversation", 25, op, nullptr, 0);
  callback.SendToParlonServer(delta);
  callback.LogError("bad");
  callback.LogDebug("processor.cc", "step");
  callback.OnDeltaReceived("event");
  callback.OnDeltaProcessed("event");
  // Queries are recorded like other calls, so the two checks around set_initialized account for
  // both IsInitialized entries in the expected list. The setter leaves no entry.
  EXPECT_FALSE(callback.IsInitialized());
  recorder.set_initialized(true);
  EXPECT_TRUE(callback.IsInitialized());
  callback.Initialize("libs");
  callback.Run("123456", "main()");
  callback.TearDown();
  EXPECT_FALSE(callback.HasContentStore());
  callback.ReadContent("k");
  callback.WriteContent("k", "v", 1);

  const std::vector<std::string> expected = {"PerformClientOperation",
                                             "PerformClientOperation",
                                             "SendToParlonServer",
                                             "LogError",
                                             "LogDebug",
                                             "OnDeltaReceived",
                                             "OnDeltaProcessed",
                                             "IsInitialized",
                                             "IsInitialized",
                                             "Initialize",
                                             "Run",
                                             "TearDown",
                                             "HasContentStore",
                                             "ReadContent",
                                             "WriteContent"};
  EXPECT_EQ(recorder.Methods(), expected) << recorder.Describe();

  const std::vector<RecordedCall> operations =
      recorder.CallsOf("PerformClientOperation");
  ASSERT_EQ(operations.size(), 2u);
  // Arguments are kept as text, with the id in decimal. The expected data needs the explicit
  // length, because a string built from the bare pointer would stop after 'a'.
  EXPECT_EQ(operations[0].args,
            (std::vector<std::string>{"conversation", "17",
                                      std::string(rendering, 3)}));
  EXPECT_TRUE(operations[0].has_data);
  EXPECT_EQ(operations[0].client_op.client_op_name(), "open_app");
  // The has_data flag keeps the null pointer apart from an empty rendering, which the recorded
  // text alone can't do.
  EXPECT_FALSE(operations[1].has_data);
  EXPECT_EQ(recorder.CallsOf("SendToParlonServer")[0].delta.opaque_token(),
            "token");
  EXPECT_EQ(recorder.CallsOf("LogDebug")[0].args,
            (std::vector<std::string>{"processor.cc", "step"}));
  // ToString gives the method name with its arguments joined by a comma and a blank; Trace uses
  // this form for calls without a special line.
  EXPECT_EQ(recorder.CallsOf("Run")[0].ToString(), "Run(123456, main())");

  // Later changes of the caller's messages do not reach the records.
  op.set_client_op_name("changed");
  // The message is stored as a copy, which lets tests inspect a call after the processor has moved
  // on.
  EXPECT_EQ(recorder.calls()[0].client_op.client_op_name(), "open_app");

  recorder.Clear();
  EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace parlon_client
