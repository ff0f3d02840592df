// Numbers read from the text of a CAL variable's leaf, as the C library
// reads them but always in the "C" locale: a JVM may have set another one,
// which would read "2.5" as 2.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_NUMBER_TEXT_H_
#define PARLON_PROTOCOL_CAL_RUNNER_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

namespace parlon {

// The decimal integer at the start of `text` (leading white space and a
// sign allowed, later characters ignored), clamped to the int64 range;
// 0 when there is none.
int64_t LeadingInteger(const std::string& text);

// The floating-point number at the start of `text`, with the same rules;
// 0 when there is none.
double LeadingDouble(const std::string& text);

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_NUMBER_TEXT_H_
