/*
 * Builds the JSON bodies of the HTTP API and reads its request bodies. BuildCatalog assembles the
 * catalogue on each call from every product's spec and catalogue entry: fields, enumerated
 * selection texts, price-break tables and page texts. Quotes, offers, stencil sizes and order-mail
 * links each parse their body and answer either with a JsonAnswer or with a Refusal that wraps a
 * Problem. HttpReplyOf turns both into a status and a body, sending a Refusal's details object
 * when it has one and a plain error body otherwise. Every body built here ends in a newline after
 * orders::JsonLine.
 */
#include "server/api.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions/order_mail.h"
#include "calc/calculators.h"
#include "calc/catalog.h"
#include "calc/price_breaks.h"
#include "orders/batch.h"
#include "orders/breaks.h"
#include "orders/json.h"
#include "orders/order.h"
#include "orders/report.h"
#include "texts/offer_texts.h"
#include "texts/order_texts.h"
#include "texts/page_texts.h"
#include "texts/price_break_texts.h"
#include "texts/window_captions.h"
#include "texts/window_texts.h"

namespace markcalc::server {

namespace {

using Json = nlohmann::ordered_json;
using orders::KeyName;

std::string Body(const Json& object) { return orders::JsonLine(object) + '\n'; }

// What picking a choice or ticking a box shows, by the catalogue's rules: for
// every combination of the fields the rule reads, the text; "on" names the
// fields whose change shows it. Keys join the read values with ',' (a
// choice's item index, a flag's 0 or 1), the first field's varying slowest.
template <typename Input>
Json Selections() {
  const CatalogProduct<Input>& product = ProductOf(Input{});
  Json list = Json::array();
  for (const DescriptionRule<Input>& rule : product.descriptions) {
    Json selection = Json::object();
    selection["on"] = Json::array();
    for (const std::string_view field : rule.on) {
      // Empty names in a rule's `on` are skipped, so they never reach the page.
      if (!field.empty()) {
        selection["on"].push_back(KeyName(field));
      }
    }
    selection["reads"] = Json::array();
    std::vector<const CatalogField<Input>*> reads;
    for (const std::string_view name : rule.reads) {
      // A read name that is not among the product's fields is dropped from both `reads` and the
      // keys, so the key positions follow the list sent as "reads", not rule.reads.
      if (const CatalogField<Input>* field = FindField(product.fields, name)) {
        selection["reads"].push_back(KeyName(field->name));
        reads.push_back(field);
      }
    }
    // A choice has as many values as items, and anything else counts as a flag with two. With a
    // 3-item choice and a flag, six keys are tried: 0,0 0,1 1,0 1,1 2,0 2,1.
    const auto count = [](const CatalogField<Input>& field) -> int {
      const auto* choice = std::get_if<ChoiceField<Input>>(&field.kind);
      return choice != nullptr ? static_cast<int>(choice->items.size()) : 2;
    };
    Json texts = Json::object();
    // Counts through every combination like an odometer, starting from all zeros. With no reads
    // the body runs once with the empty key; then place is 0 and the loop stops.
    for (std::vector<int> values(reads.size(), 0);;) {
      // Fields the rule does not read keep their default values, so each text is the one for every
      // other field at its default.
      Input input;
      std::string key;
      for (std::size_t i = 0; i < reads.size(); ++i) {
        if (const auto* choice = std::get_if<ChoiceField<Input>>(&reads[i]->kind)) {
          input.*(choice->index) = values[i];
        } else {
          // Here `reads` may name only choices and flags: for any other kind std::get throws
          // bad_variant_access.
          input.*(std::get<FlagField<Input>>(reads[i]->kind).ticked) = values[i] == 1;
        }
        key += i == 0 ? "" : ",";
        key += std::to_string(values[i]);
      }
      // Combinations for which the rule gives no text are left out of `texts`, so the page finds
      // no key for them.
      if (const std::optional<std::string> text = rule.text(input)) {
        texts[key] = *text;
      }
      std::size_t place = reads.size();
      // Steps the last value; each one that reaches its field's count wraps to 0 and carries left.
      // With counts 3,2 at 1,1 the flag wraps and the choice goes to 2, giving 2,0; at 2,1 both
      // wrap and place reaches 0.
      while (place > 0 && ++values[place - 1] == count(*reads[place - 1])) {
        values[--place] = 0;
      }
      if (place == 0) {
        break;
      }
    }
    selection["texts"] = std::move(texts);
    list.push_back(std::move(selection));
  }
  return list;
}

template <typename Input>
Json ProductJson(const orders::ProductSpec<Input>& spec) {
  const CatalogProduct<Input>& catalog = ProductOf(Input{});
  // A value-initialised Input supplies each field's initial value, read through the spec's member
  // pointers.
  const Input initial{};
  Json product = Json::object();
  product["name"] = spec.name;
  product["caption"] = catalog.caption;
  product["size_caption"] = catalog.sizeCaption;
  product["info"] = catalog.info();
  product["fields"] = Json::array();
  for (const orders::Field<Input>& field : spec.fields) {
    Json entry = Json::object();
    entry["name"] = KeyName(field.name);
    entry["caption"] = field.caption;
    if (const auto* number = std::get_if<NumberField<Input>>(&field.kind)) {
      entry["kind"] = "number";
      entry["entry_limit"] = number->entryLimit;
      entry["initial"] = initial.*(number->text);
      entry["hint"] = field.hint;
    } else if (const auto* choice = std::get_if<ChoiceField<Input>>(&field.kind)) {
      entry["kind"] = "choice";
      entry["initial"] = initial.*(choice->index);
      entry["items"] = Json::array();
      for (const orders::ChoiceItem& item : choice->items) {
        entry["items"].push_back(Json{{"name", item.name}, {"caption", item.caption}});
      }
    } else {
      entry["kind"] = "flag";
      entry["initial"] = initial.*(std::get<FlagField<Input>>(field.kind).ticked);
    }
    product["fields"].push_back(std::move(entry));
  }
  // Only the stencil has derived fields; for every other Input this branch is not compiled.
  if constexpr (std::is_same_v<Input, StencilInput>) {
    // Read-only on the page as in the window: the service derives them from the picture sides.
    product["derived_caption"] = texts::GroupCaptionStencilSize;
    product["derived_fields"] = Json::array();
    for (const CatalogField<StencilInput>& field : StencilDerivedFields) {
      product["derived_fields"].push_back(Json{{"name", KeyName(field.name)},
                                               {"caption", field.caption},
                                               {"initial", initial.*(std::get<NumberField<StencilInput>>(field.kind).text)},
                                               {"hint", field.hint}});
    }
  }
  product["selections"] = Selections<Input>();
  return product;
}

// The price-break table of each product that has one, as the window's
// "Тиражи" shows it: the quantity field, the columns in the window's order
// with its captions (keys of a quote's "breaks" rows), the mark of the
// entered quantity's row, and the max-discount line with {percent} (the
// product's cap in /api/v1/prices) and {from} (a quote's "max_discount_from").
Json PriceBreaksCatalog() {
  Json breaks = Json::object();
  breaks["caption"] = texts::ButtonCaptionPriceBreaks;
  breaks["tooltip"] = texts::TooltipPriceBreaks;
  breaks["entered_mark"] = texts::PriceBreakEnteredMark;
  breaks["products"] = Json::object();
  orders::ForEachProduct([&](const auto& spec) {
    // NewOrder is dereferenced unchecked, which relies on every spec name ForEachProduct gives
    // being one NewOrder accepts.
    const orders::Order order = *orders::NewOrder(spec.name);
    const std::optional<QuantityUnit> unit = orders::BreaksUnit(order);
    // A product without a price-break unit gets no entry under breaks.products.
    if (!unit) {
      return;
    }
    // The unit picks the quantity column's heading and the wording at the end of the max-discount
    // line; every unit other than pieces takes the metres wording.
    const bool pieces = *unit == QuantityUnit::Pieces;
    const std::pair<std::string_view, std::string_view> columns[] = {
        {"quantity", pieces ? texts::PriceBreakHeadingPieces : texts::PriceBreakHeadingMetres},
        {"price1", texts::FieldCaptionPrice},
        {"discount", texts::PriceBreakHeadingDiscount},
        {"price2", texts::FieldCaptionWholesalePrice},
        {"price3", texts::FieldCaptionTotal},
        {"weight", texts::FieldCaptionWeight},
    };
    Json product = Json::object();
    // Dereferenced unchecked: a product that has a breaks unit must also have a breaks field.
    product["field"] = KeyName(*orders::BreaksFieldName(order));
    product["columns"] = Json::array();
    for (const auto& [key, caption] : columns) {
      product["columns"].push_back(Json{{"key", key}, {"caption", caption}});
    }
    // The placeholders stay in the text for the page to fill; the words around them come from
    // texts and depend only on the unit.
    product["max_discount"] = std::string(texts::MaxDiscountStart) + "{percent}" + std::string(texts::MaxDiscountFrom) +
                              "{from}" + std::string(pieces ? texts::MaxDiscountPieces : texts::MaxDiscountMetres);
    breaks["products"][std::string(spec.name)] = std::move(product);
  });
  return breaks;
}

// The texts only the page shows, so that it holds none of its own: the
// caption of a tab's options, what the memo says when no answer came, and
// the form of the buyer's details when the service draws offers, each
// detail with the length the offer takes.
Json PageTexts(bool withOffer) {
  Json texts = Json::object();
  texts["options"] = texts::PageOptionsCaption;
  texts["no_connection"] = texts::PageNoConnection;
  texts["service_error"] = texts::PageServiceError;
  // The buyer form is added only when offers are drawn, and every detail gets the same
  // MaxDetailCharacters as its entry limit.
  if (withOffer) {
    Json fields = Json::array();
    for (const texts::PageCustomerField& field : texts::PageCustomerFields) {
      fields.push_back(Json{{"key", field.key},
                            {"caption", field.caption},
                            {"tooltip", field.tooltip},
                            {"entry_limit", offer::MaxDetailCharacters}});
    }
    texts["customer"] = Json{{"caption", texts::PageCustomerCaption},
                             {"tooltip", texts::PageCustomerTooltip},
                             {"fields", std::move(fields)}};
  }
  return texts;
}

Json BuildCatalog(std::string_view priceListLine, bool withOffer) {
  Json catalog = Json::object();
  catalog["products"] = Json::array();
  // Products appear in ForEachProduct's order.
  orders::ForEachProduct([&](const auto& spec) { catalog["products"].push_back(ProductJson(spec)); });
  // An empty line leaves each product's info as the catalogue gives it; otherwise the line follows
  // a paragraph break.
  if (!priceListLine.empty()) {
    // As the window shows them while a price file is in force.
    for (Json& product : catalog["products"]) {
      product["info"] = product["info"].get<std::string>() + std::string(texts::ParagraphBreak) +
                        std::string(priceListLine);
    }
  }
  const std::pair<std::string_view, std::string_view> tooltips[] = {
      {"price1", texts::TooltipPrice},
      {"price2", texts::TooltipWholesalePrice},
      {"price3", texts::TooltipTotal},
      {"weight", texts::TooltipWeight},
  };
  catalog["results"] = Json::array();
  for (const auto& tooltip : tooltips) {
    const std::string_view key = tooltip.first;
    // find_if is dereferenced unchecked, so each key here must be one of orders::ResultColumns'
    // keys. The caption comes from that column and the tooltip from this table.
    const auto* column = std::find_if(std::begin(orders::ResultColumns), std::end(orders::ResultColumns),
                                      [&](const orders::ResultColumn& result) { return result.key == key; });
    catalog["results"].push_back(Json{{"key", key}, {"caption", column->caption}, {"tooltip", tooltip.second}});
  }
  catalog["captions"] = Json{
      {"result", texts::GroupCaptionResult},
      {"description", texts::LabelCaptionDescription},
      {"calculate", texts::ButtonCaptionCalculate},
      {"info", texts::ButtonCaptionInfo},
      {"order", texts::LinkCaptionOrder},
  };
  // The offer caption exists only with offers, alongside PageTexts' buyer form.
  if (withOffer) {
    catalog["captions"]["offer"] = texts::ButtonCaptionOffer;
  }
  catalog["window_caption"] = texts::WindowCaption();
  catalog["welcome"] = texts::WelcomeText();
  catalog["breaks"] = PriceBreaksCatalog();
  catalog["texts"] = PageTexts(withOffer);
  return catalog;
}

// A text of the offer request, when given: into `text`, or why it is not one.
Result<void> OfferText(const nlohmann::json& object, const std::string& key, std::string& text) {
  const auto found = object.find(key);
  // An absent key succeeds and leaves `text` as it was. A present non-text is refused with the key
  // and the JSON type name.
  if (found == object.end()) {
    return {};
  }
  if (!found->is_string()) {
    return BadInput(key + ": expected a text, got " + found->type_name());
  }
  text = found->get<std::string>();
  return {};
}

// Same order as the member pointers in ReadBuyer, which pair each key with its BuyerDetails field.
constexpr std::string_view BuyerKeys[] = {"name", "inn", "kpp", "address", "contact"};

// The buyer of the offer request: a text (the name) or an object of texts;
// or why it is not one. Its texts are checked afterwards, by BuyerProblem.
Result<void> ReadBuyer(const nlohmann::json& object, offer::BuyerDetails& buyer) {
  const auto found = object.find("customer");
  if (found == object.end()) {
    return {};
  }
  // A bare text fills only the name; the other details keep their values.
  if (found->is_string()) {
    buyer.name = found->get<std::string>();
    return {};
  }
  if (!found->is_object()) {
    return BadInput(std::string("customer: expected a text (the name) or an object {\"name\", \"inn\", \"kpp\", "
                                "\"address\", \"contact\"}, got ") +
                    found->type_name());
  }
  // Unknown keys are refused before any value is copied.
  for (const auto& [key, value] : found->items()) {
    if (std::find(std::begin(BuyerKeys), std::end(BuyerKeys), key) == std::end(BuyerKeys)) {
      return BadInput("customer." + key + ": unknown key (name, inn, kpp, address, contact)");
    }
  }
  // Must list the members in BuyerKeys' order.
  std::string* const texts[] = {&buyer.name, &buyer.inn, &buyer.kpp, &buyer.address, &buyer.contact};
  for (std::size_t i = 0; i < std::size(BuyerKeys); ++i) {
    if (const Result<void> text = OfferText(*found, std::string(BuyerKeys[i]), *texts[i]); !text) {
      // OfferText's message starts with the key, so the prefix gives for example "customer.inn:
      // expected a text, got number".
      return BadInput("customer." + text.error().message);
    }
  }
  return {};
}

// One field of a JSON object as text, if it is one.
std::optional<std::string> TextMember(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  // Absent and non-text values are treated alike and both give nullopt.
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

std::string ErrorBody(std::string_view message) {
  Json object = Json::object();
  object["error"] = message;
  return Body(object);
}

// A JsonAnswer is always status 200 with its body unchanged.
HttpReply HttpReplyOf(ApiReply reply, bool withReport) {
  if (auto* answer = std::get_if<JsonAnswer>(&reply)) {
    return {200, std::move(answer->body)};
  }
  Refusal& refusal = std::get<Refusal>(reply);
  // A non-zero status in the refusal overrides the one derived from its problem; ReadOffer uses
  // this for its 500.
  const int status = refusal.status != 0 ? refusal.status : HttpStatus(refusal.problem);
  // Without a details object the body is {"error": message}. With one, the details are the body,
  // and the message appears only as "report", for failed checks and only when withReport is set.
  if (!refusal.details.is_object()) {
    return {status, ErrorBody(refusal.problem.message)};
  }
  if (withReport && refusal.problem.kind == ProblemKind::ChecksFailed) {
    refusal.details["report"] = std::move(refusal.problem.message);
  }
  return {status, Body(refusal.details)};
}

ApiReply QuoteReply(std::string_view body, std::string_view decimalSeparator, const PriceList& prices) {
  // The size is checked before anything is parsed, so an oversized body is never read.
  if (body.size() > QuoteBodyLimit) {
    return Refusal{TooLarge("the order is longer than " + std::to_string(QuoteBodyLimit) + " bytes")};
  }
  // Empty and whitespace-only bodies get their own message instead of a parser error.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Refusal{BadInput("empty body: expected an order object")};
  }
  // Priced as a batch line, so that every key a batch line may carry (price
  // breaks, ...) works here too, and answered with the line's own JSON.
  Result<orders::PricedLine> priced = orders::PriceJsonLine(body, decimalSeparator, prices);
  if (!priced) {
    return Refusal{std::move(priced).error()};
  }
  // Failed checks still carry the priced line's JSON as details, which HttpReplyOf sends as the
  // body.
  if (const auto* report = std::get_if<ValidationReport>(&priced->outcome)) {
    return Refusal{ChecksFailed(report->Text()), std::move(priced->answer)};
  }
  return JsonAnswer{Body(priced->answer)};
}

std::string CatalogBody(std::string_view priceListLine, bool withOffer) {
  return Body(BuildCatalog(priceListLine, withOffer));
}

std::string PricesBody(const prices::PricesInForce& inForce) {
  const prices::PriceFile& file = inForce.file;
  Json object = Json::object();
  // An absent name or date is written as JSON null rather than left out, so every key is present
  // in each body.
  object["name"] = file.name.empty() ? Json() : Json(file.name);
  object["valid_from"] = file.validFrom ? Json(file.validFrom->Text()) : Json();
  object["built_in"] = inForce.BuiltIn();
  // The built-in price list has no information line, so "line" is null for it.
  object["line"] = inForce.BuiltIn() ? Json() : Json(inForce.InformationLine());
  object["max_discount_percent"] = Json{{LabelProduct.name, file.prices.label.maxDiscountPercent},
                                        {TapeProduct.name, file.prices.tape.maxDiscountPercent},
                                        {TagProduct.name, file.prices.tag.maxDiscountPercent}};
  object["vat_terms"] = offer::VatTerms(file.offerSettings.terms);
  return Body(object);
}

std::variant<FiguredOffer, Refusal> ReadOffer(std::string_view body, std::string_view decimalSeparator,
                                              const PriceList& prices, const offer::OfferSettings& settings,
                                              const offer::Minute& made, const OfferNumberTaker& takeNumber) {
  const auto refuse = [](std::string message) { return Refusal{BadInput(std::move(message))}; };
  // Empty and whitespace-only bodies are refused before parsing, with the shape expected.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return refuse("empty body: expected {\"items\": [orders]}");
  }
  // Nothing below may walk a deeper value (printing an item back to text
  // recurses), and as in a batch line, a repeated key must not silently
  // replace the first, in the request or in any of its orders.
  // No list or object in it has more values than the items an offer holds:
  // a longer one is refused as soon as it is seen, unread and unkept.
  Result<nlohmann::json> read = orders::ReadJsonObject(body, "expected an object {\"items\": [orders]}, got ",
                                                       orders::RepeatedKeys::Anywhere, MaxOfferItems);
  if (!read) {
    return Refusal{std::move(read).error()};
  }
  const nlohmann::json& object = *read;
  // Any key besides these four refuses the whole request.
  for (const auto& [key, value] : object.items()) {
    if (key != "items" && key != "customer" && key != "number" && key != "date") {
      return refuse(key + ": unknown key (items, customer, number, date)");
    }
  }
  const auto items = object.find("items");
  // A missing, non-list or empty "items" gives one and the same refusal.
  if (items == object.end() || !items->is_array() || items->empty()) {
    return refuse("items: give a list of one or more orders");
  }
  offer::Offer offer;
  offer.decimalSeparator = std::string(decimalSeparator);
  offer.settings = settings;
  std::string dateText;
  // Number and date are read as texts, the number straight into the offer and the date into a
  // local for parsing below.
  for (const auto& [key, text] : {std::pair{"number", &offer.number}, std::pair{"date", &dateText}}) {
    if (Result<void> read = OfferText(object, key, *text); !read) {
      return Refusal{std::move(read).error()};
    }
  }
  if (Result<void> buyer = ReadBuyer(object, offer.customer); !buyer) {
    return Refusal{std::move(buyer).error()};
  }
  // A buyer given as a bare text has only a name, so the message names plain "customer"; otherwise
  // it names the failing detail's key, as in "customer.kpp".
  if (const std::optional<offer::DetailProblem> problem = offer::BuyerProblem(offer.customer)) {
    const bool named = object.at("customer").is_string();
    return refuse("customer" + (named ? std::string() : "." + std::string(problem->key)) + ": " + problem->message);
  }
  // A given number is checked here; a missing one is made only after the items are figured.
  if (object.contains("number")) {
    if (const Result<void> checked = offer::CheckOfferNumber(offer.number); !checked) {
      return refuse("number: " + checked.error().message);
    }
  }
  // The date defaults to the day the offer is made. A given date replaces it, and a number made
  // below then combines that date with the making time's hour and minute.
  offer.date = made.date;
  if (object.contains("date")) {
    const std::optional<offer::Date> date = offer::ReadIsoDate(dateText);
    if (!date) {
      return refuse("date: not a date YYYY-MM-DD: " + dateText);
    }
    offer.date = *date;
  }

  // Every item is checked before refusing, so one reply lists all items whose checks fail, each
  // with its index. An item that cannot be read as an order stops at once.
  Json failures = Json::array();
  for (std::size_t index = 0; index < items->size(); ++index) {
    // Each item is printed back to text and read by orders::ReadJsonOrder as a standalone order.
    const Result<orders::Order> order = orders::ReadJsonOrder((*items)[index].dump());
    if (!order) {
      return refuse("items[" + std::to_string(index) + "]: " + order.error().message);
    }
    const Outcome outcome = orders::Calculate(*order, decimalSeparator, prices);
    if (const auto* report = std::get_if<ValidationReport>(&outcome)) {
      failures.push_back(Json{{"item", index}, {"messages", report->messages}});
      continue;
    }
    const offer::ItemQuantity quantity =
        std::visit([](const auto& input) { return offer::QuantityOf(input); }, *order);
    offer.items.push_back(offer::MakeOfferItem(std::get<Quote>(outcome), quantity));
  }
  if (!failures.empty()) {
    std::string report;
    for (const Json& failure : failures) {
      // The text report joins every failing item's messages in item order, for HttpReplyOf to add
      // as "report".
      report += ValidationReport{failure["messages"].get<std::vector<std::string>>()}.Text();
    }
    return Refusal{ChecksFailed(std::move(report)), Json{{"errors", std::move(failures)}}};
  }
  // Figured before a number is taken, so an offer that cannot be figured uses no number.
  Result<offer::OfferFigures> figured = offer::Figure(offer);
  if (!figured) {
    return Refusal{ChecksFailed(std::move(figured).error().message)};
  }
  if (!object.contains("number")) {
    // Taken only now: a refused offer uses no number.
    if (takeNumber) {
      // The taker gets the prefix and the offer's year, which comes from a given date when there
      // is one.
      auto taken = takeNumber(settings.terms.numberPrefix, static_cast<int>(offer.date.year()));
      if (!taken) {
        // 500, as this endpoint has always answered it.
        return Refusal{Unavailable("the offer could not be numbered: " + taken.error().message), {}, 500};
      }
      offer.number = std::move(taken).value();
    } else {
      // Without a taker the number is made from the prefix, the offer's date and the making time's
      // hour and minute.
      offer.number = offer::OfferNumber(settings.terms.numberPrefix, {offer.date, made.hour, made.minute});
    }
    // Figured again once the number is set, so the figures returned belong to the numbered offer.
    figured = offer::Figure(offer);
  }
  return FiguredOffer{std::move(offer), std::move(figured).value()};
}

std::string OfferDisposition(std::string_view number) {
  // The number as the file's name in UTF-8 (RFC 6266), "offer.pdf" for
  // clients that know only the plain form.
  std::string disposition = "attachment; filename=\"offer.pdf\"; filename*=UTF-8''";
  // Only ASCII letters, digits and - . _ pass unescaped; every other byte, each byte of a UTF-8
  // letter included, becomes %HH. The number "A 1" gives A%201.pdf.
  for (const char c : std::string(number) + ".pdf") {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '-' ||
        c == '.' || c == '_') {
      disposition += c;
    } else {
      // Room for "%HH" and the terminating NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      disposition += escaped;
    }
  }
  return disposition;
}

ApiReply StencilSizeReply(std::string_view pictureWidth, std::string_view pictureHeight) {
  const auto& spec = orders::SpecOf(StencilInput{});
  Json sides = Json::object();
  const std::pair<std::string_view, std::string_view> pictures[] = {{"picture-width", pictureWidth},
                                                                    {"picture-height", pictureHeight}};
  for (const auto& picture : pictures) {
    const std::string_view name = picture.first;
    const std::string_view given = picture.second;
    // Dereferenced unchecked: the stencil spec must hold both picture fields.
    const auto& field = *std::find_if(spec.fields.begin(), spec.fields.end(),
                                      [&](const auto& candidate) { return candidate.name == name; });
    // Each side is read with its field's entry limit, and the first unreadable one refuses the
    // request, naming the field by its key name.
    const Result<std::string> entry = orders::ReadEntry(given, EntryLimit(field));
    if (!entry) {
      return Refusal{BadInput(KeyName(name) + ": " + entry.error().message)};
    }
    // Each stencil side is derived from the matching picture side alone.
    sides[name == "picture-width" ? "stencil_width" : "stencil_height"] = DeriveStencilSide(*entry);
  }
  return JsonAnswer{Body(sides)};
}

ApiReply OrderMailReply(std::string_view body) {
  // Depth is checked before parsing, so the parser never meets a deeper value.
  if (Result<void> depth = orders::CheckJsonDepth(body); !depth) {
    return Refusal{std::move(depth).error()};
  }
  // With exceptions turned off, bad JSON parses to a discarded value, which is not an object and
  // is refused below.
  const nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
  if (!object.is_object()) {
    return Refusal{BadInput("expected {\"subject\": ..., \"summary\": ...}")};
  }
  const std::optional<std::string> subject = TextMember(object, "subject");
  const std::optional<std::string> summary = TextMember(object, "summary");
  // Absent and non-text subject or summary are refused alike.
  if (!subject || !summary) {
    return Refusal{BadInput("subject and summary must be texts")};
  }
  const std::optional<std::string> address = actions::OrderMailAddress(*subject, *summary);
  if (!address) {
    return Refusal{ChecksFailed("no order yet: the subject is empty")};
  }
  // Invalid UTF-8 in the subject would make dump() throw; replace keeps it JSON.
  return JsonAnswer{orders::JsonLine(Json{{"mailto", *address}}) + '\n'};
}

}  // namespace markcalc::server
