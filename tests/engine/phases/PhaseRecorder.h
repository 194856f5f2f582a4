// What the sequence's test doubles share: one log of the calls in the order the sequence made them,
// whichever subsystem's double received them, and the answers the test set up.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessaly::test {

struct PhaseRecorder {
  // The calls made, e.g. "VerifyPackage 0", "EV_SHOWDIALOGS 0 first", "ErrorBox Error|text".
  std::vector<std::string> log;
  // Answers of the calls that answer with a bool, by their log line; true when not set.
  std::map<std::string, bool> results;
  // Called after each call has been recorded (before it answers): set flags, change variables,
  // throw.
  std::function<void(const std::string&)> onCall;

  void Record(const std::string& line);
  // Records the call and gives its answer from `results`.
  bool Answer(const std::string& line);
};

// The base of every double: the recorder it writes to.
class RecordingDouble {
 public:
  explicit RecordingDouble(PhaseRecorder& recorder) : recorder_(recorder) {}

 protected:
  void Record(const std::string& line) { recorder_.Record(line); }
  bool Answer(const std::string& line) { return recorder_.Answer(line); }

 private:
  PhaseRecorder& recorder_;
};

}  // namespace tessaly::test
