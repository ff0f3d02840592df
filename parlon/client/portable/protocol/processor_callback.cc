/*
 * Gives the callback interface its do-nothing bodies, which an application inherits for the
 * operations it leaves out, so the engine can make any request without first asking whether it is
 * supported.
 */
#include "parlon/client/portable/protocol/processor_callback.h"

namespace parlon_client {

// Defined out of line, so that common C++ ABIs emit the class's virtual table in this one object
// file.
ProcessorCallback::~ProcessorCallback() = default;

// Parameters stay unnamed here and below because the bodies read none of them.
void ProcessorCallback::PerformClientOperation(const std::string&, int,
                                               const parlon::api::ClientOp&,
                                               const char*, unsigned) const {}
void ProcessorCallback::SendToParlonServer(
    const parlon::api::ConversationDelta&) const {}
void ProcessorCallback::LogError(const std::string&) const {}
void ProcessorCallback::LogDebug(const std::string&, const std::string&) const {
}
void ProcessorCallback::OnDeltaProcessed(const std::string&) const {}
void ProcessorCallback::OnDeltaReceived(const std::string&) const {}
bool ProcessorCallback::IsInitialized() const {
  return false;
}
void ProcessorCallback::Initialize(const std::string&) const {}
void ProcessorCallback::Run(const std::string&, const std::string&) const {}
void ProcessorCallback::TearDown() const {}
bool ProcessorCallback::HasContentStore() const {
  return false;
}
void ProcessorCallback::ReadContent(const std::string&) const {}
void ProcessorCallback::WriteContent(const std::string&, const char*,
                                     unsigned) const {}

}  // namespace parlon_client
