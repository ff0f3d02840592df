// The text of a sensors.conf file into a simulated service. One directive a
// line; words are separated by blanks; "#" starts a comment line:
//   get-service-failures N
//   poll-wait-ms MS
//   sensor HANDLE TYPE NAME...          (the name runs to the line end)
//   stream HANDLE PERIOD_MS [once] V,V,V [V,V,V ...]
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

#include "sensors/sim_sensors.h"

namespace phone_sensors {

namespace {

// Turns the configuration text into a service in two stages. Each line is first checked and
// gathered into a parse_state, and the first malformed line ends the run with its number and
// reason. Only when the whole text has passed is a service created and given the sensors, failure
// count, poll wait and streams, so a caller never gets a half-configured one. A stream line relies
// on its sensor having been listed on an earlier line.
const size_t kMaxValues = 16;

// Accepts only a whole decimal word within lo and hi, both included; "12x" fails because parsing
// stops at the x. On failure *out keeps its value.
bool to_long(const std::string& word, long lo, long hi, long* out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool to_sample(const std::string& word, SimSample* out) {
  out->clear();
  size_t start = 0;
  // The bound includes the word's length so that a trailing comma is caught: for "1," the second
  // round starts at 2, finds an empty part and rejects the word.
  while (start <= word.size()) {
    size_t comma = word.find(',', start);
    std::string part = word.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    if (part.empty() || out->size() == kMaxValues) return false;
    errno = 0;
    char* end = nullptr;
    float v = strtof(part.c_str(), &end);
    // strtof accepts words such as "inf" and "nan", so the finite check is what keeps them out of
    // the samples.
    if (errno != 0 || *end != '\0' || !isfinite(v)) return false;
    out->push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !out->empty();
}

struct parse_state {
  std::vector<SensorInfo> sensors;
  struct stream_line {
    long handle, period;
    bool repeat;
    std::vector<SimSample> samples;
  };
  std::vector<stream_line> streams;
  long get_service_failures = 0;
  // Stays -1 unless the text sets it, because 0 is a valid wait; a negative value leaves the
  // service's own default in force.
  long poll_wait_ms = -1;
};

bool listed(const parse_state& st, long handle) {
  for (const SensorInfo& s : st.sensors)
    if (s.sensorHandle == handle) return true;
  return false;
}

// One line; "" when it was understood, else the reason.
std::string parse_line(const std::string& line, parse_state* st) {
  std::istringstream in(line);
  std::string word;
  // Blank lines are accepted too. A "#" counts only at the start of the first word, so one further
  // along a sensor line becomes part of the name.
  if (!(in >> word) || word[0] == '#') return "";
  std::vector<std::string> args;
  if (word == "sensor") {
    std::string h, t;
    long handle, type;
    if (!(in >> h >> t) || !to_long(h, 0, INT32_MAX, &handle) ||
        !to_long(t, INT32_MIN, INT32_MAX, &type))
      return "sensor needs a handle and a type";
    std::string name;
    // Takes the rest of the line as it stands, so blanks inside the name survive. Only the ends
    // are trimmed, including the carriage return of a CRLF line.
    std::getline(in, name);
    size_t first = name.find_first_not_of(" \t");
    size_t last = name.find_last_not_of(" \t\r");
    if (first == std::string::npos) return "sensor needs a name";
    if (listed(*st, handle)) return "sensor handle listed twice";
    st->sensors.push_back(SimSensorsService::makeSensor(
        (int32_t)handle, (int32_t)type, name.substr(first, last - first + 1)));
    return "";
  }
  for (std::string a; in >> a;) args.push_back(a);
  if (word == "get-service-failures") {
    if (args.size() != 1 ||
        !to_long(args[0], 0, 1000000, &st->get_service_failures))
      return "get-service-failures needs one count";
    return "";
  }
  if (word == "poll-wait-ms") {
    if (args.size() != 1 || !to_long(args[0], 0, 3600000, &st->poll_wait_ms))
      return "poll-wait-ms needs one number";
    return "";
  }
  if (word == "stream") {
    parse_state::stream_line s;
    // Requiring three words makes args[2] valid to read below. "stream 3 20 once" gets past this
    // check and is refused later for having no samples.
    if (args.size() < 3 || !to_long(args[0], 0, INT32_MAX, &s.handle) ||
        !to_long(args[1], 1, 3600000, &s.period))
      return "stream needs a handle, a period and samples";
    if (!listed(*st, s.handle)) return "stream of a sensor not listed";
    size_t i = 2;
    s.repeat = args[i] != "once";
    if (!s.repeat) i++;
    for (; i < args.size(); i++) {
      SimSample sample;
      if (!to_sample(args[i], &sample)) return "bad sample \"" + args[i] + "\"";
      s.samples.push_back(sample);
    }
    if (s.samples.empty()) return "stream needs samples";
    st->streams.push_back(std::move(s));
    return "";
  }
  return "unknown directive \"" + word + "\"";
}

}  // namespace

std::shared_ptr<SimSensorsService> sim_sensors_from_text(const char* text,
                                                         size_t len,
                                                         std::string* error) {
  parse_state st;
  // Copies exactly len bytes, so the text needs no terminator. A null or empty text is accepted
  // and gives a service without sensors.
  std::string all(text == nullptr ? "" : std::string(text, len));
  std::istringstream lines(all);
  std::string line;
  for (int number = 1; std::getline(lines, line); number++) {
    std::string why = parse_line(line, &st);
    if (!why.empty()) {
      if (error != nullptr)
        *error = "line " + std::to_string(number) + ": " + why;
      return nullptr;
    }
  }
  auto service = std::make_shared<SimSensorsService>();
  service->setSensors(st.sensors);
  service->failGetService((int)st.get_service_failures);
  if (st.poll_wait_ms >= 0) service->setPollWaitMs(st.poll_wait_ms);
  // Two stream lines for one handle are both accepted, but the later one replaces the earlier. No
  // sensor is on yet, so the samples start counting from the switch-on. The casts lose nothing, as
  // handles were limited to INT32_MAX.
  for (auto& s : st.streams)
    service->stream((int32_t)s.handle, s.samples, s.period, s.repeat);
  return service;
}

}  // namespace phone_sensors
