// Suggestions for a mistyped subcommand; see nearest_command.h.
#include "tools/cli/nearest_command.h"

#include <algorithm>

namespace tools::cli {

std::size_t EditDistance(const std::string& a, const std::string& b) {
  // Three rows of the usual table suffice for the swap of neighbours (optimal string alignment).
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::string UnknownCommandMessage(const std::string& typed, const std::vector<std::string>& commands) {
  // Near enough to be a typing slip: about a third of the word's letters wrong at most, or the
  // beginning of exactly one subcommand.
  const std::size_t limit = std::max<std::size_t>(1, (typed.size() + 1) / 3);
  std::size_t best = limit + 1;
  std::vector<std::string> nearest;
  for (const std::string& command : commands) {
    std::size_t distance = EditDistance(typed, command);
    if (!typed.empty() && command.starts_with(typed)) distance = std::min(distance, limit);
    if (distance < best) {
      best = distance;
      nearest.clear();
    }
    if (distance == best) nearest.push_back(command);
  }
  std::string message = "'" + typed + "' is not a uqarn-tool command";
  if (nearest.empty()) return message + "; see 'uqarn-tool --help'";
  message += "; did you mean ";
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    if (i > 0) message += i + 1 == nearest.size() ? " or " : ", ";
    message += "'" + nearest[i] + "'";
  }
  return message + "?";
}

}  // namespace tools::cli
