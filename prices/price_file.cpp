#include "prices/price_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "prices/toml_parser.h"

#include "calc/catalog.h"
#include "terms/checks.h"
#include "terms/keys.h"
#include "texts/utf8.h"

namespace markcalc::prices {

namespace {

// A price file is a page of text; anything much larger is not one.
constexpr std::size_t LargestFile = 1 << 20;

// The UTF-8 byte order mark some editors put first.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Whether `text` is UTF-16, as an editor saves "Unicode": a byte order mark
// of either byte order, or a first character with a zero byte beside it
// (which no UTF-8 price file holds).
bool IsUtf16(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    return true;
  }
  return text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0');
}

// ---- Faults ------------------------------------------------------------------

struct Fault {
  std::uint32_t line;
  std::string key;  // dotted path; empty for a fault of the whole file
  std::string what;
};

class Faults {
 public:
  explicit Faults(std::string_view fileName) : fileName_(fileName) {}

  void Add(const toml::source_region& where, std::string key, std::string what) {
    faults_.push_back({where.begin.line, std::move(key), std::move(what)});
  }

  bool Empty() const { return faults_.empty(); }

  Problem Error() && {
    std::stable_sort(faults_.begin(), faults_.end(),
                     [](const Fault& a, const Fault& b) { return a.line < b.line; });
    std::string message;
    for (const Fault& fault : faults_) {
      if (!message.empty()) {
        message += '\n';
      }
      message += fileName_;
      if (fault.line > 0) {
        message += ':' + std::to_string(fault.line);
      }
      message += ": ";
      if (!fault.key.empty()) {
        message += fault.key + ": ";
      }
      message += fault.what;
    }
    return BadInput(std::move(message));
  }

 private:
  std::string fileName_;
  std::vector<Fault> faults_;
};

std::string Join(std::string_view path, std::string_view key) {
  std::string joined(path);
  if (!joined.empty()) {
    joined += '.';
  }
  // A key that is not a bare TOML key is written as the file must quote it.
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (bare) {
    joined += key;
  } else {
    joined += '"';
    joined += key;
    joined += '"';
  }
  return joined;
}

// ---- Nesting ---------------------------------------------------------------------

// The TOML parser descends once per level of a dotted key, a table header or
// an inline table or array, and a few hundred thousand levels fit in a page
// of text: such a file would overflow the stack before the parser could
// refuse it. This scan reads only what the levels need (strings, comments,
// keys, brackets), so that a file nesting deeper than MaxNesting is refused
// before the parser sees it. A file the scan misreads is malformed and the
// parser refuses it anyway; the scan must only never count too few levels.
struct NestingFault {
  std::uint32_t line;
  std::string what;
};

std::optional<NestingFault> TooDeep(std::string_view text) {
  const std::string limit = " (a price file nests at most " + std::to_string(MaxNesting) + " levels)";
  std::uint32_t line = 1;
  std::vector<char> open;  // the inline tables '{' and arrays '[' the scan is inside
  bool key = true;         // where a key may start or go on
  bool header = false;     // inside [table] or [[array of tables]]
  bool lineStart = true;
  std::size_t parts = 1;   // dotted parts of the key or header so far
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n') {
      ++line;
      lineStart = true;
      if (open.empty()) {
        key = true;
        header = false;
        parts = 1;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      continue;
    }
    const bool first = std::exchange(lineStart, false);
    if (c == '#') {
      at = std::min(text.find('\n', at), text.size()) - 1;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A string, or a quoted part of a key: skipped to its end, counting its lines.
      const std::string_view quotes = c == '"' ? "\"\"\"" : "'''";
      const bool multiline = text.substr(at, 3) == quotes;
      std::size_t end = at + (multiline ? 3 : 1);
      while (end < text.size()) {
        if (c == '"' && text[end] == '\\') {
          end += 2;
          continue;
        }
        if (text[end] == c && (!multiline || text.substr(end, 3) == quotes)) {
          break;
        }
        if (text[end] == '\n') {
          if (!multiline) {
            break;  // unterminated: the parser says so
          }
          ++line;
        }
        ++end;
      }
      // The closing quotes; up to two more quotes after them still belong to the string.
      at = std::min(end + (multiline ? 2 : 0), text.size());
      while (multiline && at + 1 < text.size() && text[at + 1] == c) {
        ++at;
      }
      if (at < text.size() && text[at] == '\n') {
        --at;  // an unterminated string's line end is counted as a line end
      }
      continue;
    }
    if (first && open.empty() && c == '[') {
      header = true;
      key = true;
      parts = 1;
      continue;  // [[ counts no more than [
    }
    if ((key || header) && c == '.') {
      if (++parts > MaxNesting) {
        return NestingFault{line, std::string(header ? "the table header" : "the key") + " has more than " +
                                      std::to_string(MaxNesting) + " dotted parts" + limit};
      }
      continue;
    }
    if (header) {
      if (c == ']') {
        header = false;
        key = false;
      }
      continue;
    }
    if (key) {
      if (c == '=') {
        key = false;
        parts = 1;
      }
      continue;  // a bare key's letters
    }
    if (c == '[' || c == '{') {
      open.push_back(c);
      if (open.size() > MaxNesting) {
        return NestingFault{line, "inline tables or arrays nested more than " + std::to_string(MaxNesting) +
                                      " deep" + limit};
      }
      key = c == '{';
      parts = 1;
      continue;
    }
    if ((c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
      continue;
    }
    if (c == ',' && !open.empty() && open.back() == '{') {
      key = true;
      parts = 1;
    }
  }
  return std::nullopt;
}

// ---- Numbers -------------------------------------------------------------------

// The text of the number that starts at `where` in `source`. toml++ counts
// columns in code points.
std::string NumberText(std::string_view source, const toml::source_position& where) {
  std::size_t offset = 0;
  for (std::uint32_t line = 1; line < where.line && offset < source.size(); ++line) {
    const std::size_t end = source.find('\n', offset);
    offset = end == std::string_view::npos ? source.size() : end + 1;
  }
  for (std::uint32_t column = 1; column < where.column && offset < source.size(); ++column) {
    offset += FirstUtf8Character(source.substr(offset)).length;
  }
  std::string text;
  for (; offset < source.size(); ++offset) {
    const char c = source[offset];
    const bool part = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' || c == '_';
    if (!part) {
      break;
    }
    if (c != '_' && c != '+') {
      text += c;
    }
  }
  return text;
}

// A decimal from its text as the nearest value of type T, as the same
// literal in the program gives it; nothing when the text is not one, or is
// beyond what T holds (`outOfRange`).
template <typename T>
std::optional<T> FromDecimalText(const std::string& text, bool& outOfRange) {
  T value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  outOfRange = error == std::errc::result_out_of_range;
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::string LargestText() { return std::to_string(LargestAmount); }

class Reader {
 public:
  Reader(std::string_view source, Faults& faults) : source_(source), faults_(faults) {}

  // Sets `slot` from `node`, or records why it cannot.
  void Read(const toml::node& node, const std::string& key, const PriceKey& price, const PriceSlot& slot) {
    std::visit([&](auto* target) { ReadInto(node, key, price, *target); }, slot);
  }

 private:
  void ReadInto(const toml::node& node, const std::string& key, const PriceKey& price, WholeNumber& target) {
    const std::optional<long long> value = Whole(node, key, 0, LargestAmount, price.divisor);
    if (value) {
      target = *value;
    }
  }

  void ReadInto(const toml::node& node, const std::string& key, const PriceKey&, int& target) {
    const std::optional<long long> value = Whole(node, key, 0, LargestDiscountPercent, false, " (a percentage)",
                                                 " (a percentage: at 100 every order would be priced at 0,00)");
    if (value) {
      target = static_cast<int>(*value);
    }
  }

  template <typename T>
  void ReadInto(const toml::node& node, const std::string& key, const PriceKey& price, T& target) {
    std::optional<T> value;
    if (const auto* integer = node.as_integer()) {
      value = static_cast<T>(integer->get());
    } else if (const auto* floating = node.as_floating_point()) {
      if (!std::isfinite(floating->get())) {
        faults_.Add(node.source(), key, "must be a finite number");
        return;
      }
      bool outOfRange = false;
      value = FromDecimalText<T>(NumberText(source_, node.source().begin), outOfRange);
      if (!value && outOfRange && std::fabs(floating->get()) < 1) {
        // 1e-400: nearer zero than any number the program holds, yet not zero.
        faults_.Add(node.source(), key, "is too small to be held; write 0 or a larger number");
        return;
      }
      if (!value && outOfRange) {
        faults_.Add(node.source(), key, "must be at most " + LargestText());
        return;
      }
      if (!value) {
        faults_.Add(node.source(), key, "the number could not be read");
        return;
      }
    } else {
      faults_.Add(node.source(), key, std::string("must be a number, not ") + TypeName(node));
      return;
    }
    if (*value < 0) {
      faults_.Add(node.source(), key, "must not be negative");
      return;
    }
    if (*value > static_cast<T>(LargestAmount)) {
      faults_.Add(node.source(), key, "must be at most " + LargestText());
      return;
    }
    if (*value == 0 && price.divisor) {
      faults_.Add(node.source(), key, "must not be zero (the prices are divided by it)");
      return;
    }
    target = *value == 0 ? T{0} : *value;  // no negative zero
  }

 public:
  // `what` says what the number counts (" (days)"); `range`, when given,
  // stands for it after an out-of-range value's range, to say why the range
  // ends there.
  std::optional<long long> Whole(const toml::node& node, const std::string& key, long long lowest, long long highest,
                                 bool divisor, std::string_view what = "", std::string_view range = "") {
    const auto* integer = node.as_integer();
    if (integer == nullptr) {
      faults_.Add(node.source(), key,
                  std::string("must be a whole number") + std::string(what) + ", not " + TypeName(node));
      return std::nullopt;
    }
    const long long value = integer->get();
    if (value < 0 && lowest == 0) {
      faults_.Add(node.source(), key, "must not be negative");
      return std::nullopt;
    }
    if (value < lowest || value > highest) {
      faults_.Add(node.source(), key,
                  "must be from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                      std::string(range.empty() ? what : range));
      return std::nullopt;
    }
    if (value == 0 && divisor) {
      faults_.Add(node.source(), key, "must not be zero (the prices are divided by it)");
      return std::nullopt;
    }
    return value;
  }

  static std::string TypeName(const toml::node& node) {
    switch (node.type()) {
      case toml::node_type::table:
        return "a table";
      case toml::node_type::array:
        return "an array";
      case toml::node_type::string:
        return "a string";
      case toml::node_type::integer:
        return "a whole number";
      case toml::node_type::floating_point: {
        return "a decimal number";
      }
      case toml::node_type::boolean:
        return "true/false";
      case toml::node_type::date:
        return "a date";
      case toml::node_type::time:
        return "a time";
      case toml::node_type::date_time:
        return "a date and time";
      case toml::node_type::none:
        break;
    }
    return "nothing";
  }

 private:
  std::string_view source_;
  Faults& faults_;
};

// ---- Sections ------------------------------------------------------------------

std::string KeyList(std::span<const PriceKey> keys, bool withMaterial) {
  std::string list;
  for (const PriceKey& key : keys) {
    list += list.empty() ? "" : ", ";
    list += key.key;
  }
  if (withMaterial) {
    list += ", material";
  }
  return list;
}

// The keys of one table: each known key read into its slot, every other key refused.
void ReadKeys(const toml::table& table, const std::string& path, std::span<const PriceKey> keys,
              std::size_t material, bool materialTable, PriceList& prices, Reader& reader, Faults& faults) {
  for (const auto& [name, node] : table) {
    const std::string key = Join(path, name.str());
    if (materialTable && name.str() == "material") {
      continue;
    }
    // (a structured binding is not captured by name: clang 14 refuses it)
    const std::string_view given = name.str();
    const auto known = std::find_if(keys.begin(), keys.end(), [&](const PriceKey& price) { return price.key == given; });
    if (known == keys.end()) {
      faults.Add(name.source(), key, "unknown key (known here: " + KeyList(keys, materialTable) + ")");
      continue;
    }
    reader.Read(node, key, *known, known->slot(prices, material));
  }
}

void ReadSection(const toml::node& node, const PriceSection& section, PriceFile& file, Reader& reader,
                 Faults& faults) {
  const std::string path(section.name);
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    faults.Add(node.source(), path, "must be a table ([" + path + "]), not " + Reader::TypeName(node));
    return;
  }
  const bool hasMaterials = !section.materials.empty();
  ReadKeys(*table, path, section.keys, 0, hasMaterials, file.prices, reader, faults);
  if (!hasMaterials) {
    return;
  }
  const toml::node* materialsNode = table->get("material");
  if (materialsNode == nullptr) {
    return;
  }
  const std::string materialsPath = path + ".material";
  const toml::table* materials = materialsNode->as_table();
  if (materials == nullptr) {
    faults.Add(materialsNode->source(), materialsPath,
               "must be a table of materials, not " + Reader::TypeName(*materialsNode));
    return;
  }
  for (const auto& [name, materialNode] : *materials) {
    const std::string materialPath = Join(materialsPath, name.str());
    const std::string_view given = name.str();
    const auto item = std::find_if(section.materials.begin(), section.materials.end(),
                                   [&](const CatalogItem& candidate) { return candidate.name == given; });
    if (item == section.materials.end()) {
      faults.Add(name.source(), materialPath, "unknown material (known: " + ItemNames(section.materials) + ")");
      continue;
    }
    const toml::table* materialTable = materialNode.as_table();
    if (materialTable == nullptr) {
      faults.Add(materialNode.source(), materialPath, "must be a table, not " + Reader::TypeName(materialNode));
      continue;
    }
    ReadKeys(*materialTable, materialPath, item->priceKeys,
             static_cast<std::size_t>(item - section.materials.begin()), false, file.prices, reader, faults);
  }
}

void ReadName(const toml::node& node, PriceFile& file, Faults& faults) {
  const auto* text = node.as_string();
  if (text == nullptr) {
    faults.Add(node.source(), "name", "must be a string in quotes, not " + Reader::TypeName(node));
    return;
  }
  const std::string& name = text->get();
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    faults.Add(node.source(), "name", "must be one line without control characters");
    return;
  }
  if (Utf8Characters(name) > MaxNameCharacters) {
    faults.Add(node.source(), "name", "must be at most " + std::to_string(MaxNameCharacters) + " characters");
    return;
  }
  file.name = name;
}

void ReadValidFrom(const toml::node& node, PriceFile& file, Faults& faults) {
  const auto* date = node.as_date();
  if (date == nullptr) {
    faults.Add(node.source(), "valid_from", "must be a date such as 2026-12-15, not " + Reader::TypeName(node));
    return;
  }
  const toml::date& value = date->get();
  const std::chrono::year_month_day day{std::chrono::year{value.year}, std::chrono::month{value.month},
                                        std::chrono::day{value.day}};
  if (!day.ok()) {
    faults.Add(node.source(), "valid_from", "is not a day of the calendar");
    return;
  }
  file.validFrom = CalendarDate{value.year, value.month, value.day};
}

// ---- The seller and the offer's terms -------------------------------------------

// The text of a string key, or nothing (with the fault recorded).
const std::string* Text(const toml::node& node, const std::string& key, Faults& faults) {
  const auto* text = node.as_string();
  if (text == nullptr) {
    faults.Add(node.source(), key, "must be a string in quotes, not " + Reader::TypeName(node));
    return nullptr;
  }
  return &text->get();
}

// "\"row\" or \"total\"", "\"included\", \"added\" or \"none\"".
std::string Alternatives(std::span<const std::string_view> names) {
  std::string list;
  for (std::size_t index = 0; index < names.size(); ++index) {
    list += index == 0 ? "" : index + 1 == names.size() ? " or " : ", ";
    list += '"' + std::string(names[index]) + '"';
  }
  return list;
}

// Each kind of setting read into `values`; true when it was set.
template <class Section>
bool ReadSetting(const toml::node& value, const std::string& key, const offer::TextKind<Section>& kind,
                 Section& values, Reader&, Faults& faults) {
  const std::string* text = Text(value, key, faults);
  if (text == nullptr) {
    return false;
  }
  if (const std::optional<offer::DetailRefusal> refusal = offer::TextRefusal(kind.form, *text)) {
    faults.Add(value.source(), key, offer::RefusalMessage(*refusal));
    return false;
  }
  values.*(kind.member) = *text;
  return true;
}

template <class Section>
bool ReadSetting(const toml::node& value, const std::string& key, const offer::WholeKind<Section>& kind,
                 Section& values, Reader& reader, Faults&) {
  const std::optional<long long> number = reader.Whole(value, key, kind.lowest, kind.highest, false, kind.unit);
  if (!number) {
    return false;
  }
  values.*(kind.member) = static_cast<int>(*number);
  return true;
}

template <class Section>
bool ReadSetting(const toml::node& value, const std::string& key, const offer::ChoiceKind<Section>& kind,
                 Section& values, Reader&, Faults& faults) {
  const std::string* text = Text(value, key, faults);
  if (text == nullptr) {
    return false;
  }
  const auto name = std::find(kind.names.begin(), kind.names.end(), *text);
  if (name == kind.names.end()) {
    faults.Add(value.source(), key, "must be " + Alternatives(kind.names));
    return false;
  }
  kind.set(values, static_cast<std::size_t>(name - kind.names.begin()));
  return true;
}

template <class Section>
bool ReadSetting(const toml::node& value, const std::string& key, const offer::FlagKind<Section>& kind,
                 Section& values, Reader&, Faults& faults) {
  const auto* flag = value.as_boolean();
  if (flag == nullptr) {
    faults.Add(value.source(), key, "must be true or false, not " + Reader::TypeName(value));
    return false;
  }
  values.*(kind.member) = flag->get();
  return true;
}

// Where each key that was set was read.
using ReadKeyLines = std::vector<std::pair<std::string_view, toml::source_region>>;

// The keys of [shop] or [offer], each read by its row, every other key refused.
template <class Section>
ReadKeyLines ReadSettings(const toml::node& node, const offer::SettingsSection<Section>& section, Section& values,
                          Reader& reader, Faults& faults) {
  const std::string path(section.name);
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    faults.Add(node.source(), path, "must be a table ([" + path + "]), not " + Reader::TypeName(node));
    return {};
  }
  ReadKeyLines read;
  for (const auto& [name, value] : *table) {
    const std::string key = Join(path, name.str());
    const std::string_view given = name.str();
    const auto known = std::find_if(section.keys.begin(), section.keys.end(),
                                    [&](const offer::SettingKey<Section>& candidate) { return candidate.key == given; });
    if (known == section.keys.end()) {
      std::string list;
      for (const offer::SettingKey<Section>& candidate : section.keys) {
        list += list.empty() ? "" : ", ";
        list += candidate.key;
      }
      faults.Add(name.source(), key, "unknown key (known here: " + list + ")");
      continue;
    }
    // (a structured binding is not captured by name: clang 14 refuses it)
    const toml::node& setting = value;
    const bool set = std::visit(
        [&](const auto& kind) { return ReadSetting(setting, key, kind, values, reader, faults); }, known->kind);
    if (set) {
      read.emplace_back(known->key, value.source());
    }
  }
  return read;
}

void ReadShop(const toml::node& node, offer::ShopDetails& shop, Reader& reader, Faults& faults) {
  const ReadKeyLines read = ReadSettings(node, offer::ShopSection(), shop, reader, faults);
  // An account is keyed to its bank: checked against the БИК in force, read
  // here or built in, and told at the account's line (or the БИК's, when
  // only that was read here).
  const auto lineOf = [&](std::string_view key) -> const toml::source_region* {
    const auto found = std::find_if(read.begin(), read.end(), [&](const auto& line) { return line.first == key; });
    return found == read.end() ? nullptr : &found->second;
  };
  for (const auto& [key, account] : {std::pair{std::string_view("account"), &shop.account},
                                     std::pair{std::string_view("correspondent_account"), &shop.correspondentAccount}}) {
    const toml::source_region* where = lineOf(key) ? lineOf(key) : lineOf("bik");
    if (where == nullptr) {
      continue;
    }
    const bool correspondent = key == "correspondent_account";
    if (const std::optional<offer::DetailRefusal> refusal = offer::AccountRefusal(*account, shop.bik, correspondent)) {
      faults.Add(*where, Join("shop", key), offer::RefusalMessage(*refusal));
    }
  }
}

// ---- Writing ---------------------------------------------------------------------

std::string QuotedString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':  // a notice's line break
        quoted += "\\n";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

// Plain digits where they fit; a value too near zero for that (1e-400 in an
// extended constant) in exponent form, which reads back the same, never "0".
template <typename T>
std::string ShortestDecimal(T value) {
  char buffer[128];
  std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (written.ec != std::errc()) {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  }
  return std::string(buffer, written.ptr);
}

std::string ValueText(const PriceSlot& slot) {
  return std::visit(
      [](const auto* value) -> std::string {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(value)>>;
        if constexpr (std::is_integral_v<T>) {
          return std::to_string(*value);
        } else {
          return ShortestDecimal(*value);
        }
      },
      slot);
}

void WriteKeys(std::string& out, std::span<const PriceKey> keys, PriceList& prices, std::size_t material) {
  std::size_t width = 0;
  for (const PriceKey& key : keys) {
    width = std::max(width, key.key.size() + 3 + ValueText(key.slot(prices, material)).size());
  }
  for (const PriceKey& key : keys) {
    std::string line = std::string(key.key) + " = " + ValueText(key.slot(prices, material));
    line.append(width - line.size() + 2, ' ');
    out += line + "# " + std::string(key.comment) + '\n';
  }
}


void WriteCommentedLines(std::string& out, const std::vector<std::pair<std::string, std::string_view>>& lines) {
  std::size_t width = 0;
  for (const auto& [line, comment] : lines) {
    width = std::max(width, Utf8Characters(line));
  }
  for (const auto& [line, comment] : lines) {
    out += line;
    out.append(width - Utf8Characters(line) + 2, ' ');
    out.append("# ").append(comment).append("\n");
  }
}

// Each kind of setting as the file writes its value.
template <class Section>
std::string SettingText(const offer::TextKind<Section>& kind, const Section& values) {
  return QuotedString(values.*(kind.member));
}

template <class Section>
std::string SettingText(const offer::WholeKind<Section>& kind, const Section& values) {
  return std::to_string(values.*(kind.member));
}

template <class Section>
std::string SettingText(const offer::ChoiceKind<Section>& kind, const Section& values) {
  return QuotedString(kind.names[kind.get(values)]);
}

template <class Section>
std::string SettingText(const offer::FlagKind<Section>& kind, const Section& values) {
  return values.*(kind.member) ? "true" : "false";
}

template <class Section>
void WriteSettings(std::string& out, const offer::SettingsSection<Section>& section, const Section& values) {
  std::vector<std::pair<std::string, std::string_view>> lines;
  for (const offer::SettingKey<Section>& key : section.keys) {
    const std::string value = std::visit([&](const auto& kind) { return SettingText(kind, values); }, key.kind);
    lines.emplace_back(std::string(key.key) + " = " + value, key.comment);
  }
  out.append("\n# ").append(section.comment).append("\n[").append(section.name).append("]\n");
  WriteCommentedLines(out, lines);
}

}  // namespace

std::string CalendarDate::Text() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", year, month, day);
  return buffer;
}

Result<PriceFile> ReadPriceText(std::string_view text, std::string_view fileName) {
  Faults faults(fileName);
  if (text.size() > LargestFile) {
    faults.Add({}, "", "is larger than " + std::to_string(LargestFile) + " bytes: not a price file");
    return std::move(faults).Error();
  }
  if (IsUtf16(text)) {
    faults.Add({}, "", "is UTF-16 text; a price file is UTF-8 (save it again as UTF-8)");
    return std::move(faults).Error();
  }
  if (text.starts_with(ByteOrderMark)) {
    // The parser skips it too, and counts the columns of the first line after it.
    text.remove_prefix(ByteOrderMark.size());
  }
  if (text.starts_with(ByteOrderMark)) {
    // No editor writes a second mark (a file saved with one was pasted into
    // another): refused, where the parser would pass over it.
    toml::source_region first;
    first.begin.line = 1;
    faults.Add(first, "", "starts with two byte order marks; a price file has one at most (remove the second)");
    return std::move(faults).Error();
  }
  if (const std::optional<NestingFault> deep = TooDeep(text)) {
    toml::source_region where;
    where.begin.line = deep->line;
    faults.Add(where, "", deep->what);
    return std::move(faults).Error();
  }
  toml::table document;
  try {
    document = toml::parse(text, fileName);
  } catch (const toml::parse_error& error) {
    std::string what = "not a valid TOML file: " + std::string(error.description());
    // The commonest slip of a hand-edited file: a name written without its quotes.
    if (error.description().find("could not determine value type") != std::string_view::npos) {
      what += " (a text goes in double quotes: name = \"Прайс-лист\")";
    }
    faults.Add(error.source(), "", what);
    return std::move(faults).Error();
  }

  PriceFile file;
  Reader reader(text, faults);
  for (const auto& [name, node] : document) {
    if (name.str() == "name") {
      ReadName(node, file, faults);
      continue;
    }
    if (name.str() == "valid_from") {
      ReadValidFrom(node, file, faults);
      continue;
    }
    if (name.str() == offer::ShopSection().name) {
      ReadShop(node, file.offerSettings.shop, reader, faults);
      continue;
    }
    if (name.str() == offer::TermsSection().name) {
      ReadSettings(node, offer::TermsSection(), file.offerSettings.terms, reader, faults);
      continue;
    }
    const std::span<const PriceSection> sections = PriceSections();
    const std::string_view given = name.str();
    const auto section = std::find_if(sections.begin(), sections.end(),
                                      [&](const PriceSection& candidate) { return candidate.name == given; });
    if (section == sections.end()) {
      std::string known = "name, valid_from";
      for (const PriceSection& candidate : sections) {
        known += ", " + std::string(candidate.name);
      }
      known += ", " + std::string(offer::ShopSection().name) + ", " + std::string(offer::TermsSection().name);
      faults.Add(name.source(), Join("", name.str()), "unknown key (known at the top: " + known + ")");
      continue;
    }
    ReadSection(node, *section, file, reader, faults);
  }
  if (!faults.Empty()) {
    return std::move(faults).Error();
  }
  return file;
}

namespace {

// Why `path`, which could not be opened or is not a regular file, cannot be
// read; `error` is the failure's errno, or 0 for a file that is not regular.
std::string CannotRead(const std::filesystem::path& path, int error) {
  std::error_code ignored;
  const std::filesystem::file_status link = std::filesystem::symlink_status(path, ignored);
  if (error == ENOENT && link.type() == std::filesystem::file_type::symlink) {
    return "a symbolic link to " + std::filesystem::read_symlink(path, ignored).string() + ", which does not exist";
  }
  if (error != 0) {
    return std::strerror(error);
  }
  switch (std::filesystem::status(path, ignored).type()) {
    case std::filesystem::file_type::directory:
      return "it is a directory";
    case std::filesystem::file_type::fifo:
      return "it is a named pipe (FIFO), not a regular file";
    case std::filesystem::file_type::socket:
      return "it is a socket, not a regular file";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return "it is a device, not a regular file";
    default:
      return "not a regular file";
  }
}

}  // namespace

Result<PriceFile> ReadPriceFile(const std::filesystem::path& path) {
  const std::string shown = path.string();
  if (path.empty()) {
    return BadInput("\"\": cannot read: the file name is empty");
  }
  std::string text;
#ifdef _WIN32
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored) && std::filesystem::exists(path, ignored)) {
    return Unavailable(shown + ": cannot read: " + CannotRead(path, 0));
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) {
    return Unavailable(shown + ": cannot read: " + CannotRead(path, errno));
  }
  char buffer[8192];
  while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(stream.gcount()));
    if (text.size() > LargestFile) {
      break;
    }
  }
  if (stream.bad()) {
    return Unavailable(shown + ": cannot read: " + std::strerror(errno));
  }
#else
  // Opened without waiting, so that a named pipe or a device given as the
  // file cannot hold the program up: only a regular file is read.
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) {
    return Unavailable(shown + ": cannot read: " + CannotRead(path, errno));
  }
  struct stat status {};
  const bool statted = ::fstat(file, &status) == 0;
  if (!statted || !S_ISREG(status.st_mode)) {
    const int error = statted ? 0 : errno;
    ::close(file);
    return Unavailable(shown + ": cannot read: " + CannotRead(path, error));
  }
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(file, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      const int error = errno;
      ::close(file);
      return Unavailable(shown + ": cannot read: " + std::strerror(error));
    }
    if (count == 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > LargestFile) {
      break;
    }
  }
  ::close(file);
#endif
  return ReadPriceText(text, shown);
}

std::string WritePriceFile(const PriceFile& file) {
  PriceList prices = file.prices;
  std::string out =
      "# Прайс-лист markcalc: цены в рублях, вес в килограммах.\n"
      "# Ключ, которого нет в файле, сохраняет встроенное значение.\n"
      "# Проверка файла: markcalc-cli prices --check ФАЙЛ\n\n";
  if (file.name.empty()) {
    out += "# name = \"Прайс-лист\"  # название, которое видит пользователь\n";
  } else {
    out += "name = " + QuotedString(file.name) + "  # название, которое видит пользователь\n";
  }
  if (file.validFrom) {
    out += "valid_from = " + file.validFrom->Text() + "  # действует с этой даты\n";
  } else {
    out += "# valid_from = 2026-12-15  # действует с этой даты\n";
  }
  for (const PriceSection& section : PriceSections()) {
    out.append("\n# ").append(section.comment).append("\n[").append(section.name).append("]\n");
    WriteKeys(out, section.keys, prices, 0);
    for (std::size_t index = 0; index < section.materials.size(); ++index) {
      const CatalogItem& item = section.materials[index];
      const std::string table = Join(std::string(section.name) + ".material", item.name);
      out.append("\n# ").append(item.caption).append("\n[").append(table).append("]\n");
      WriteKeys(out, item.priceKeys, prices, index);
    }
  }
  WriteSettings(out, offer::ShopSection(), file.offerSettings.shop);
  WriteSettings(out, offer::TermsSection(), file.offerSettings.terms);
  return out;
}

}  // namespace markcalc::prices
