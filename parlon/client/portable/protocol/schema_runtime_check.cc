// Stops the library at load when the protobuf runtime it is loaded with is
// older than the one its generated schema code was compiled against.
//
// The generated headers already refuse to compile against a mismatched
// runtime; this covers the run-time side, when the shared runtime found at
// load is another build than the one at link time.

#include <google/protobuf/stubs/common.h>

namespace {

struct SchemaRuntimeCheck {
  SchemaRuntimeCheck() { GOOGLE_PROTOBUF_VERIFY_VERSION; }
};

const SchemaRuntimeCheck schema_runtime_check;

}  // namespace
