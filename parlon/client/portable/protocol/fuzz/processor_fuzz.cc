// Feeds one processor a sequence of arbitrary steps: server deltas, client
// results, user interactions, JavaScript outcomes and cancellations. The
// input is a list of records: one byte choosing the step, one length byte,
// then that many payload bytes (a serialised message where one is needed).
// The top bit of the first byte makes the callback take debug texts: the
// debug forms of whole deltas are slow to build under the sanitizers, so
// most inputs run without them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "parlon/client/portable/protocol/processor.h"
#include "util/random/mt_random.h"

namespace {

// Bounds each CAL run, as the CAL program target does: a program that runs
// to the product's step limit takes seconds under the sanitizers.
constexpr int64_t kFuzzCalSteps = 250;

// Answers IsInitialized as the input says and remembers the last run id.
class FuzzCallback : public parlon_client::ProcessorCallback {
 public:
  bool IsInitialized() const override { return initialized; }
  void Run(const std::string& id, const std::string&) const override {
    last_run_id = id;
  }
  void PerformClientOperation(const std::string&, int id,
                              const parlon::api::ClientOp&, const char*,
                              unsigned) const override {
    last_op_id = id;
  }

  bool initialized = false;
  mutable std::string last_run_id;
  mutable int last_op_id = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parlon_client::Processor processor(std::make_unique<MTRandom>(1));
  processor.set_cal_step_limit(kFuzzCalSteps);
  FuzzCallback cb;
  cb.set_wants_debug_texts(size > 0 && (data[0] & 0x80) != 0);
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t step = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    const std::string payload(reinterpret_cast<const char*>(data + at), length);
    at += length;
    switch (step % 8) {
      case 0: {
        parlon::api::ConversationDelta delta;
        if (delta.ParseFromString(payload)) {
          processor.ProcessDeltaFromParlon(delta, cb);
        }
        break;
      }
      case 1:
      case 2: {
        parlon::api::ClientInteraction ci;
        if (!ci.ParseFromString(payload)) break;
        if (step % 8 == 1) {
          const parlon::api::ConversationDelta current =
              processor.GetDeltaToSend();
          processor.ProcessInteractionFromUser(current.conversation_key(),
                                               cb.last_op_id, ci, cb);
        } else {
          processor.ProcessInteractionFromUser(ci, (step & 8) != 0, cb);
        }
        break;
      }
      case 3:
        cb.initialized = !cb.initialized;
        break;
      case 4:
        processor.OnInitializationDone((step & 8) != 0 ? payload : "", cb);
        break;
      case 5:
        processor.OnJavascriptResult(cb.last_run_id, payload, "", cb);
        break;
      case 6:
        processor.OnJavascriptResult(cb.last_run_id, "", payload, cb);
        break;
      default:
        processor.CancelConversation(cb);
        break;
    }
  }
  return 0;
}
