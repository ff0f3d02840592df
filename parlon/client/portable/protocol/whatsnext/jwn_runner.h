// Runs the JavaScript What's Next programs that server deltas bind to What's
// Next keys. The library holds no JavaScript engine: the application loads
// libraries (Initialize) and runs scripts (Run) through the callback, and
// hands the answers back through the processor. One execution is tracked
// at a time; a new run makes the answers of earlier ones obsolete.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_WHATSNEXT_JWN_RUNNER_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_WHATSNEXT_JWN_RUNNER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "parlon/api/conversation.pb.h"
#include "parlon/client/portable/protocol/processor_callback.h"
#include "util/random/random_base.h"
#include "util/task/status.h"

namespace parlon_client {

class JwnRunner {
 public:
  // The outcome of one answer, handed to the processor.
  struct JwnResult {
    parlon::api::ConversationDelta next_delta;
    parlon::api::ConversationDelta original_delta;
    bool fallback_to_server = false;
    bool error = false;
    std::string error_text;
  };

  // Execution ids are drawn from `random` (owned, not null).
  explicit JwnRunner(std::unique_ptr<RandomBase> random);
  JwnRunner(const JwnRunner&) = delete;
  JwnRunner& operator=(const JwnRunner&) = delete;
  virtual ~JwnRunner();

  // Asks the application to load the libraries, unless it has them or a
  // request is outstanding.
  virtual void Initialize(const ProcessorCallback& cb);
  // The application's answer, asked anew on every call.
  virtual bool IsInitialized(const ProcessorCallback& cb);
  // Whether an initialisation failed (stays set).
  virtual bool HasError();
  // The application finished loading (`error` empty) or failed. Runs the
  // pending delta, if any; when that fails, or `error` is not empty, the
  // pending delta is merged into `*delta` for the server and
  // `*send_to_server` tells whether one was pending.
  virtual util::Status OnInitializationDone(
      const std::string& error, const ProcessorCallback& cb,
      bool* send_to_server, parlon::api::ConversationDelta* delta);
  // Stores a library (replacing one of that name); a loaded set is torn
  // down so that the next Initialize loads the new one.
  virtual util::Status AddLibrary(const std::string& name,
                                  const std::string& text,
                                  const ProcessorCallback& cb);
  // Binds `program` to What's Next key `key` (replacing).
  virtual void AddEntry(const std::string& key, const std::string& program);
  // Whether a program is bound to the What's Next key of `delta`.
  virtual bool HasEntry(const parlon::api::ConversationDelta& delta) const;
  // Makes `delta` the pending delta and asks the application to run its
  // key's program on it (later, when initialisation is still outstanding).
  // FAILED_PRECONDITION when it cannot run.
  virtual util::Status RunWhatsNext(const parlon::api::ConversationDelta& delta,
                                    const ProcessorCallback& cb);
  // Checks and decodes the answer to execution `execution_id` into `*out`:
  // OK with the next delta, CANCELLED for an obsolete id,
  // FAILED_PRECONDITION with nothing pending, INVALID_ARGUMENT (with the
  // pending delta as the original delta) for an error or a bad result.
  virtual util::Status ProcessJwnResult(const std::string& execution_id,
                                        const std::string& result,
                                        const std::string& error,
                                        const ProcessorCallback& cb,
                                        JwnResult* out);
  // Ends the application's runner when it is loaded.
  virtual util::Status TearDown(const ProcessorCallback& cb);

  // Replaces the plan request in "prln.server_only.execution.params" of
  // `delta` by a generated plan in "prln.client.execution.params" (with
  // batching on). Returns whether a plan was added.
  bool MaybeAddExecutionPlanToDelta(parlon::api::ConversationDelta* delta);

 private:
  const std::string main_function_ = "jwnMain";
  const int32_t id_bound_ = 999999;
  std::unique_ptr<RandomBase> random_;
  std::unique_ptr<parlon::api::ConversationDelta> pending_delta_;
  std::map<std::string, std::string> entries_;
  std::map<std::string, std::string> libraries_;
  std::string pending_execution_id_;
  bool initializing_ = false;
  bool initialization_error_ = false;
};

// The What's Next key of `delta`: that of its first client interaction
// that has one, else empty.
std::string WhatsNextKeyOf(const parlon::api::ConversationDelta& delta);

}  // namespace parlon_client

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_WHATSNEXT_JWN_RUNNER_H_
