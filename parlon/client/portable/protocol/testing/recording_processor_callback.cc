/*
 * Turns each call made on the callback into a RecordedCall at the end of one list, which tests
 * then read whole, by operation name or as text. Each operation goes through Record, which stores
 * the name and the text arguments; operations with a message or a data block then fill in the
 * remaining fields through the reference that Record returns. IsInitialized and HasContentStore
 * are recorded too, and answer from flags that the test sets. No lock guards the list, so calls
 * must come from one thread at a time.
 */
#include "parlon/client/portable/protocol/testing/recording_processor_callback.h"

#include <utility>

namespace parlon_client {

namespace {

// The size is passed on, so zero bytes inside the block are kept. A null block and an empty one
// both give an empty text; only has_data tells them apart.
std::string Block(const char* data, unsigned size) {
  return data == nullptr ? std::string() : std::string(data, size);
}

}  // namespace

std::string RecordedCall::ToString() const {
  std::string text = method + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    text += args[i];
  }
  // Messages are not part of args, so they are added here by operation name.
  // PerformClientOperation has three args before its message, hence the comma; SendToParlonServer
  // has none and prints as "SendToParlonServer({...})".
  if (method == "PerformClientOperation")
    text += ", {" + client_op.ShortDebugString() + "}";
  if (method == "SendToParlonServer")
    text += "{" + delta.ShortDebugString() + "}";
  return text + ")";
}

// The returned reference points into calls_ and holds only until the next Record or Clear, because
// a growing vector may move its entries. Callers therefore fill in the extra fields at once and do
// not keep it.
RecordedCall& RecordingProcessorCallback::Record(
    const char* method, std::vector<std::string> args) const {
  RecordedCall call;
  call.method = method;
  call.args = std::move(args);
  calls_.push_back(std::move(call));
  return calls_.back();
}

void RecordingProcessorCallback::PerformClientOperation(
    const std::string& conversation_key, int interaction_id,
    const parlon::api::ClientOp& client_op, const char* data,
    unsigned size) const {
  RecordedCall& call = Record(
      "PerformClientOperation",
      {conversation_key, std::to_string(interaction_id), Block(data, size)});
  call.has_data = data != nullptr;
  call.client_op = client_op;
}

void RecordingProcessorCallback::SendToParlonServer(
    const parlon::api::ConversationDelta& delta) const {
  Record("SendToParlonServer", {}).delta = delta;
}

void RecordingProcessorCallback::LogError(const std::string& text) const {
  Record("LogError", {text});
}

void RecordingProcessorCallback::LogDebug(const std::string& tag,
                                          const std::string& text) const {
  Record("LogDebug", {tag, text});
}

void RecordingProcessorCallback::OnDeltaProcessed(
    const std::string& event_id) const {
  Record("OnDeltaProcessed", {event_id});
}

void RecordingProcessorCallback::OnDeltaReceived(
    const std::string& event_id) const {
  Record("OnDeltaReceived", {event_id});
}

bool RecordingProcessorCallback::IsInitialized() const {
  Record("IsInitialized", {});
  return initialized_;
}

void RecordingProcessorCallback::Initialize(const std::string& script) const {
  Record("Initialize", {script});
}

void RecordingProcessorCallback::Run(const std::string& execution_id,
                                     const std::string& script) const {
  Record("Run", {execution_id, script});
}

void RecordingProcessorCallback::TearDown() const {
  Record("TearDown", {});
}

bool RecordingProcessorCallback::HasContentStore() const {
  Record("HasContentStore", {});
  return has_content_store_;
}

void RecordingProcessorCallback::ReadContent(const std::string& key) const {
  Record("ReadContent", {key});
}

void RecordingProcessorCallback::WriteContent(const std::string& key,
                                              const char* data,
                                              unsigned size) const {
  Record("WriteContent", {key, Block(data, size)}).has_data = data != nullptr;
}

std::vector<RecordedCall> RecordingProcessorCallback::CallsOf(
    const std::string& method) const {
  std::vector<RecordedCall> matching;
  for (const RecordedCall& call : calls_) {
    if (call.method == method) matching.push_back(call);
  }
  return matching;
}

std::vector<std::string> RecordingProcessorCallback::Methods() const {
  std::vector<std::string> methods;
  for (const RecordedCall& call : calls_) methods.push_back(call.method);
  return methods;
}

std::string RecordingProcessorCallback::Describe() const {
  std::string text;
  for (const RecordedCall& call : calls_) text += call.ToString() + "\n";
  return text;
}

}  // namespace parlon_client
