// The engine's only way out to the application: every request the engine
// makes of it (start a client operation, send a delta to the server, log,
// report a delta as received or processed, load and run What's Next
// programs) is one call of this interface. Every call is synchronous, made
// on the thread of the processor call that received the callback; the
// engine keeps no reference to it after that call. Results of client
// operations and of JavaScript runs come back later as processor calls.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_CALLBACK_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_CALLBACK_H_

#include <string>

#include "parlon/api/client_op.pb.h"
#include "parlon/api/conversation.pb.h"

namespace parlon_client {

// Each operation's default body does nothing (IsInitialized and
// HasContentStore answer false), so an application that lacks an operation
// behaves as if it ignored the request.
class ProcessorCallback {
 public:
  ProcessorCallback() = default;
  ProcessorCallback(const ProcessorCallback&) = delete;
  ProcessorCallback& operator=(const ProcessorCallback&) = delete;
  virtual ~ProcessorCallback();

  // Starts one client operation of interaction `interaction_id`. `data` and
  // `size` are the server interaction's device-specific rendering bytes, or
  // null and 0 for the engine's own operations.
  virtual void PerformClientOperation(const std::string& conversation_key,
                                      int interaction_id,
                                      const parlon::api::ClientOp& client_op,
                                      const char* data, unsigned size) const;
  // Hands the application a delta to send to the server.
  virtual void SendToParlonServer(
      const parlon::api::ConversationDelta& delta) const;
  // Reports an engine error.
  virtual void LogError(const std::string& text) const;
  // Reports progress; `tag` is the reporting source file's base name.
  virtual void LogDebug(const std::string& tag, const std::string& text) const;
  // A server delta's operations were dispatched or its plan finished;
  // `event_id` is the request-logging parameter's event id.
  virtual void OnDeltaProcessed(const std::string& event_id) const;
  // A delta from the server arrived.
  virtual void OnDeltaReceived(const std::string& event_id) const;
  // Whether the application's JavaScript runner has its libraries loaded.
  virtual bool IsInitialized() const;
  // Loads the libraries' text into the JavaScript runner; the answer comes
  // later through the processor's OnInitializationDone.
  virtual void Initialize(const std::string& script) const;
  // Runs a script; the answer comes later through the processor's
  // OnJavascriptResult with the same `execution_id`.
  virtual void Run(const std::string& execution_id,
                   const std::string& script) const;
  // Ends the JavaScript runner. Nothing in the engine calls it.
  virtual void TearDown() const;
  // The content-store operations are reached from the Java side only.
  virtual bool HasContentStore() const;
  virtual void ReadContent(const std::string& key) const;
  virtual void WriteContent(const std::string& key, const char* data,
                            unsigned size) const;

  // Whether LogDebug texts go anywhere (set unless cleared). An application
  // whose log level drops them, or whose LogDebug does nothing, clears it:
  // the engine then neither builds its debug texts (whole deltas among
  // them) nor calls LogDebug. Not a virtual operation, so the operations
  // above keep their slots.
  bool wants_debug_texts() const { return wants_debug_texts_; }
  void set_wants_debug_texts(bool wanted) { wants_debug_texts_ = wanted; }

 private:
  bool wants_debug_texts_ = true;
};

}  // namespace parlon_client

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_CALLBACK_H_
