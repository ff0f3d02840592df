// A ProcessorCallback for tests: records every call with its arguments, in
// order, and answers IsInitialized and HasContentStore as told.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_TESTING_RECORDING_PROCESSOR_CALLBACK_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_TESTING_RECORDING_PROCESSOR_CALLBACK_H_

#include <string>
#include <vector>

#include "parlon/client/portable/protocol/processor_callback.h"

namespace parlon_client {

// One call made on the callback.
struct RecordedCall {
  // The operation's name, such as "PerformClientOperation".
  std::string method;
  // The text arguments in order: numbers in decimal, data blocks as their
  // bytes (empty for a null block).
  std::vector<std::string> args;
  // Whether a data block was passed (PerformClientOperation, WriteContent).
  bool has_data = false;
  // Copies of the message arguments, for the calls that have one.
  parlon::api::ClientOp client_op;
  parlon::api::ConversationDelta delta;

  // "method(arg, arg, ...)", messages in their short debug form.
  std::string ToString() const;
};

class RecordingProcessorCallback : public ProcessorCallback {
 public:
  RecordingProcessorCallback() = default;

  void PerformClientOperation(const std::string& conversation_key,
                              int interaction_id,
                              const parlon::api::ClientOp& client_op,
                              const char* data, unsigned size) const override;
  void SendToParlonServer(
      const parlon::api::ConversationDelta& delta) const override;
  void LogError(const std::string& text) const override;
  void LogDebug(const std::string& tag, const std::string& text) const override;
  void OnDeltaProcessed(const std::string& event_id) const override;
  void OnDeltaReceived(const std::string& event_id) const override;
  bool IsInitialized() const override;
  void Initialize(const std::string& script) const override;
  void Run(const std::string& execution_id,
           const std::string& script) const override;
  void TearDown() const override;
  bool HasContentStore() const override;
  void ReadContent(const std::string& key) const override;
  void WriteContent(const std::string& key, const char* data,
                    unsigned size) const override;

  // What IsInitialized and HasContentStore answer from now on (false at
  // first).
  void set_initialized(bool initialized) { initialized_ = initialized; }
  void set_has_content_store(bool has_store) { has_content_store_ = has_store; }

  // Every call so far, oldest first.
  const std::vector<RecordedCall>& calls() const { return calls_; }
  // The calls of one operation, oldest first.
  std::vector<RecordedCall> CallsOf(const std::string& method) const;
  // The operations' names in call order.
  std::vector<std::string> Methods() const;
  // One ToString line per call, for failure messages.
  std::string Describe() const;
  // Forgets the calls made so far.
  void Clear() { calls_.clear(); }

 private:
  RecordedCall& Record(const char* method, std::vector<std::string> args) const;

  // The interface's operations are const; recording is their only effect.
  mutable std::vector<RecordedCall> calls_;
  bool initialized_ = false;
  bool has_content_store_ = false;
};

}  // namespace parlon_client

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_TESTING_RECORDING_PROCESSOR_CALLBACK_H_
