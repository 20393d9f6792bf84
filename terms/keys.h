// The [shop] and [offer] sections of a price file as tables: each key with
// its kind, its comment in the written file, the member of ShopDetails or
// OfferTerms it sets and what its value must be. The price file's reader and
// writer walk these rows as they walk the catalogue's price keys
// (calc/catalog.h), and ShopProblem() and TermsProblem() check by them: a new
// detail or term is a member in terms/settings.h and a row here.
//
// A section's rows are in the order the written file gives its keys, which
// is also the order a message lists them in.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "terms/checks.h"
#include "terms/settings.h"

namespace markcalc::offer {

// What a text may hold: one line (or, for a paragraph, lines) of at most
// `longest` characters; a text that is not empty also passes `check`, the
// form of its code or address, when the key has one.
struct TextForm {
  bool paragraph = false;  // line breaks allowed (the notice)
  std::size_t longest = MaxDetailCharacters;
  std::optional<DetailRefusal> (*check)(std::string_view text) = nullptr;
};

// Why `text` cannot be the setting, or nothing when it can.
std::optional<DetailRefusal> TextRefusal(const TextForm& form, std::string_view text);

// A text, written in quotes.
template <class Section>
struct TextKind {
  std::string Section::*member;
  TextForm form;
};

// A whole number from `lowest` to `highest`; `unit` says in messages what it
// counts (" (days)").
template <class Section>
struct WholeKind {
  int Section::*member;
  int lowest;
  int highest;
  std::string_view unit;
};

// One of a few names, written in quotes: the member is an enumeration whose
// values are the names' indexes.
template <class Section>
struct ChoiceKind {
  std::span<const std::string_view> names;
  std::size_t (*get)(const Section& section);
  void (*set)(Section& section, std::size_t name);
};

// true or false.
template <class Section>
struct FlagKind {
  bool Section::*member;
};

template <class Section>
using SettingKind = std::variant<TextKind<Section>, WholeKind<Section>, ChoiceKind<Section>, FlagKind<Section>>;

template <class Section>
struct SettingKey {
  std::string_view key;      // "inn"
  std::string_view comment;  // what it is, for the commented price file
  SettingKind<Section> kind;
};

template <class Section>
struct SettingsSection {
  std::string_view name;     // "shop", the price file's table
  std::string_view comment;  // the heading above it in the written file
  std::span<const SettingKey<Section>> keys;
};

// The seller's details, [shop].
const SettingsSection<ShopDetails>& ShopSection();
// The offer's terms, [offer].
const SettingsSection<OfferTerms>& TermsSection();

}  // namespace markcalc::offer
