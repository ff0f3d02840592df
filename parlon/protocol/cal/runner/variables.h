// CAL variables: paths into the conversation parameters. Reads use the
// numeric paths of FieldPathUtil (parameter name, field numbers, ":" and a
// type name); assignments use named field paths resolved by the params
// view ("name.field[2].sub", "++" to append to a repeated field).
#ifndef PARLON_PROTOCOL_CAL_RUNNER_VARIABLES_H_
#define PARLON_PROTOCOL_CAL_RUNNER_VARIABLES_H_

#include <memory>
#include <string>

#include "parlon/protocol/cal/runner/base_type.h"
#include "parlon/protocol/common/field_path_utils.h"
#include "parlon/protocol/params_view.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace parlon {

class Variables {
 public:
  // Reads and writes the parameters of `view`, which must outlive this.
  explicit Variables(ParamsView* view);
  Variables(const Variables&) = delete;
  Variables& operator=(const Variables&) = delete;

  // The value of the numeric path `path`, typed by the type name after ":"
  // ("int32", "int64", "double", "float", "bool", "string" or "enum").
  // INVALID_ARGUMENT for a path ending in "++", another type name, or the
  // path's own failure.
  util::StatusOr<std::unique_ptr<BaseType>> Get(const std::string& path);

  // Writes `value`, converted to the field's type, to the named path `path`
  // (which may end in "++" to append). Resolving the path creates what is
  // missing and marks the parameter changed even when the write then fails.
  util::Status Set(const std::string& path, const BaseType& value);

 private:
  ParamsView* const view_;
  FieldPathUtil field_path_util_;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_VARIABLES_H_
