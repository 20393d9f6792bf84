#include "orders/json.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace markcalc::orders {

namespace {

using Json = nlohmann::json;

// The parser's reason without nlohmann's "[json.exception.parse_error.101] " tag.
std::string ParserReason(const Json::exception& error) {
  const std::string_view what = error.what();
  const std::size_t tag = what.find("] ");
  return std::string(tag == std::string_view::npos ? what : what.substr(tag + 2));
}

// Builds the object of a JSON text as the parser reads it, each value put
// straight into its place. nlohmann's own parser with a callback, which
// looked for repeated keys before, searches the enclosing array at the end of
// every object, so that an array of n objects cost n² steps; here a repeated
// key is a lookup in the object being built, and the values of each array
// and object are counted as they come. A text that holds no object is parsed
// to its end for its syntax, but nothing of it is kept.
class ObjectBuilder final : public nlohmann::json_sax<Json> {
 public:
  ObjectBuilder(RepeatedKeys where, std::size_t mostValues) : where_(where), mostValues_(mostValues) {}

  bool null() override { return Put(Json(nullptr)); }
  bool boolean(bool value) override { return Put(Json(value)); }
  bool number_integer(number_integer_t value) override { return Put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override { return Put(Json(value)); }
  bool string(string_t& value) override { return Put(Json(std::move(value))); }
  bool binary(binary_t& /*value*/) override { return false; }  // JSON text has none
  bool start_object(std::size_t /*size*/) override { return Open(Json::value_t::object); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t /*size*/) override { return Open(Json::value_t::array); }
  bool end_array() override { return Close(); }

  bool key(string_t& key) override {
    if (!building_) {
      return true;
    }
    OpenValue& object = open_.back();
    if (++object.values > mostValues_) {
      crowded_ = PathTo(open_.size() - 1);
      return false;
    }
    auto [member, added] = object.value->get_ref<Json::object_t&>().try_emplace(std::move(key));
    // A repeat keeps the last value, as the parser does; it is refused later.
    object.key = &member->first;
    object.member = &member->second;
    if (!added && !repeatedKey_ && (where_ == RepeatedKeys::Anywhere || open_.size() == 1)) {
      repeatedKey_ = PathTo(open_.size());
    }
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Json::exception& error) override {
    parseFailure_ = ParserReason(error);
    return false;
  }

  // The first of the faults found, in the order ReadJsonObject tells them;
  // nothing when the text is a JSON object.
  std::optional<std::string> Fault(std::string_view notAnObject) const {
    if (parseFailure_) {
      return "not JSON: " + *parseFailure_;
    }
    if (crowded_) {
      return *crowded_ + (crowded_->empty() ? "" : ": ") + "more than " + std::to_string(mostValues_) + " values";
    }
    if (!rootIsObject_) {
      return std::string(notAnObject) + Json(rootType_).type_name();
    }
    if (repeatedKey_) {
      return *repeatedKey_ + ": given more than once";
    }
    return std::nullopt;
  }

  Json Take() && { return std::move(root_); }

 private:
  // An array or object being read, and where its value being read goes.
  struct OpenValue {
    Json* value;
    const std::string* key = nullptr;  // an object's: the key being read
    Json* member = nullptr;            // an object's: the value of that key
    std::size_t values = 0;            // its values (an object's: keys) so far
  };

  // Puts `value` where the text has it: the root, an array's next value or
  // the member of the key just read. Nothing when an array has too many values.
  Json* Place(Json&& value) {
    if (open_.empty()) {
      rootType_ = value.type();
      rootIsObject_ = value.is_object();
      building_ = rootIsObject_;
      root_ = std::move(value);
      return &root_;
    }
    OpenValue& parent = open_.back();
    if (parent.value->is_object()) {
      *parent.member = std::move(value);
      return parent.member;
    }
    if (++parent.values > mostValues_) {
      crowded_ = PathTo(open_.size() - 1);
      return nullptr;
    }
    parent.value->push_back(std::move(value));
    return &parent.value->back();
  }

  bool Put(Json&& value) {
    if (!started_) {
      started_ = true;
      Place(std::move(value));  // a root that is no object: nothing more is kept
      return true;
    }
    return !building_ || Place(std::move(value)) != nullptr;
  }

  bool Open(Json::value_t type) {
    if (started_ && !building_) {
      return true;
    }
    started_ = true;
    Json* placed = Place(Json(type));
    if (placed == nullptr) {
      return false;
    }
    if (building_) {
      open_.push_back({placed});
    }
    return true;
  }

  bool Close() {
    if (building_) {
      open_.pop_back();
    }
    return true;
  }

  // The path of the value being read inside the first `levels` open values:
  // "customer.name", "items[2].width".
  std::string PathTo(std::size_t levels) const {
    std::string path;
    for (std::size_t level = 0; level < levels; ++level) {
      const OpenValue& open = open_[level];
      if (open.value->is_object()) {
        path.append(level == 0 ? "" : ".").append(*open.key);
      } else {
        path.append("[").append(std::to_string(open.values - 1)).append("]");
      }
    }
    return path;
  }

  RepeatedKeys where_;
  std::size_t mostValues_;
  Json root_;
  Json::value_t rootType_ = Json::value_t::null;
  bool started_ = false;
  bool rootIsObject_ = false;
  bool building_ = false;
  std::vector<OpenValue> open_;
  std::optional<std::string> parseFailure_;
  std::optional<std::string> crowded_;
  std::optional<std::string> repeatedKey_;
};

}  // namespace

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

Result<nlohmann::json> ReadJsonObject(std::string_view text, std::string_view notAnObject, RepeatedKeys where,
                                      std::size_t mostValues) {
  if (Result<void> depth = CheckJsonDepth(text); !depth) {
    return std::move(depth).error();
  }
  ObjectBuilder builder(where, mostValues);
  try {
    Json::sax_parse(text, &builder);
  } catch (const Json::exception& error) {
    // The parser tells its faults to the builder; this is for any it throws.
    return BadInput("not JSON: " + ParserReason(error));
  }
  if (std::optional<std::string> fault = builder.Fault(notAnObject)) {
    return BadInput(std::move(*fault));
  }
  return std::move(builder).Take();
}

}  // namespace markcalc::orders
