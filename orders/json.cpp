#include "orders/json.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace markcalc::orders {

Result<void> CheckJsonDepth(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > JsonDepthLimit) {
        return BadInput("too deeply nested: arrays and objects more than " + std::to_string(JsonDepthLimit) +
                        " levels deep");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return {};
}

Result<nlohmann::json> ReadJsonObject(std::string_view text, std::string_view notAnObject, RepeatedKeys where) {
  if (Result<void> depth = CheckJsonDepth(text); !depth) {
    return std::move(depth).error();
  }
  // The keys of the outermost object, or of every object still open (each
  // batch line is read here: the outermost alone costs no more allocations).
  std::set<std::string> topKeys;
  std::vector<std::set<std::string>> keysOfOpenObjects;
  std::string repeatedKey;
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
      using Event = nlohmann::json::parse_event_t;
      if (where == RepeatedKeys::TopObject) {
        if (event == Event::key && depth == 1 && repeatedKey.empty() &&
            !topKeys.insert(parsed.get<std::string>()).second) {
          repeatedKey = parsed.get<std::string>();
        }
      } else if (event == Event::object_start) {
        keysOfOpenObjects.emplace_back();
      } else if (event == Event::object_end && !keysOfOpenObjects.empty()) {
        keysOfOpenObjects.pop_back();
      } else if (event == Event::key && !keysOfOpenObjects.empty() && repeatedKey.empty() &&
                 !keysOfOpenObjects.back().insert(parsed.get<std::string>()).second) {
        repeatedKey = parsed.get<std::string>();
      }
      return true;
    });
  } catch (const nlohmann::json::exception& error) {
    // Malformed text, and numbers no double can hold (1e999). what() starts
    // with nlohmann's "[json.exception.parse_error.101] " tag.
    const std::string_view what = error.what();
    const std::size_t tag = what.find("] ");
    return BadInput("not JSON: " + std::string(tag == std::string_view::npos ? what : what.substr(tag + 2)));
  }
  if (!value.is_object()) {
    return BadInput(std::string(notAnObject) + value.type_name());
  }
  if (!repeatedKey.empty()) {
    return BadInput(repeatedKey + ": given more than once");
  }
  return value;
}

}  // namespace markcalc::orders
