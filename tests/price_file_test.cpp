/*
 * Tests the TOML price file. ReadPriceText turns text into a PriceFile of prices, name, first day
 * and offer settings, where every key left out keeps its built-in value. WritePriceFile writes
 * every key, so that reading it back yields an equal PriceFile. Faults are gathered into one
 * BadInput problem whose message holds one line per fault, in the order of the lines, each naming
 * the file, the line and the dotted key path. The tests also cover decimals read at the precision
 * of their field, the nesting limit applied before parsing, the dearest list accepted, reading
 * from disk and the information line of the prices in force.
 */
#include "prices/price_file.h"
#include "prices/price_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <variant>

#include "calc/calculators.h"
#include "calc/catalog.h"
#include "temp_dir.h"

namespace markcalc::prices {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// On a refusal this records a failure and returns a default PriceFile, so the test goes on and its
// own comparisons show what differs.
PriceFile Read(std::string_view text) {
  // The file name given here begins every message the tests expect.
  Result<PriceFile> result = ReadPriceText(text, "prices.toml");
  if (!result) {
    ADD_FAILURE() << result.error().message;
    return {};
  }
  return *result;
}

// Returns the single entry "(read)" when the text is accepted, so an expected message list shows a
// readable mismatch. Otherwise it splits the message at each newline.
std::vector<std::string> Refusal(std::string_view text) {
  Result<PriceFile> result = ReadPriceText(text, "prices.toml");
  if (result) {
    return {"(read)"};
  }
  // A file with faults in it is bad input, each fault on a line of its own.
  EXPECT_EQ(result.error().kind, ProblemKind::BadInput);
  std::vector<std::string> lines;
  std::string_view rest = result.error().message;
  // Each pass takes the text before the next newline and drops it together with the newline; the
  // text after the last one is added below, so one fault gives one element.
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  lines.emplace_back(rest);
  return lines;
}

TEST(PriceFile, LeftOutKeysKeepTheBuiltInValues) {
  // Empty text gives the built-in list, an empty name and no first day.
  const PriceFile empty = Read("");
  EXPECT_EQ(empty.prices, BuiltInPriceList());
  EXPECT_EQ(empty.name, "");
  EXPECT_FALSE(empty.validFrom.has_value());

  // The material name holds a dot, so its key is quoted; written bare, it would be read as two
  // dotted parts. The expectation places this material at index 2 of the tag materials.
  const PriceFile one = Read("[tag.material.\"pvc-0.5\"]\nprice_per_m2 = 850\n");
  // A default PriceList compares equal to the built-in list, as the check above shows, so changing
  // one field gives the expected result.
  PriceList expected;
  expected.tag.materials[2].pricePerSquareMetre = 850;
  EXPECT_EQ(one.prices, expected);
}

TEST(PriceFile, ReadsEveryKeyOfTheFileShapeIntoItsPlace) {
  // Sets every top key, every section's own keys and one material's keys per section. The name
  // pvc-4 stays bare, since it has no dot. By the expectations below, reflective sits at label
  // index 1, photoluminescent at tape index 2, pvc-4 at tag index 5 and pet at stencil index 1.
  const PriceFile file = Read(R"(name = "Прайс-лист декабрь 2026"
valid_from = 2026-12-15
[discount]
roubles_per_percent = 4000
[label]
layout_fee = 31
lamination_price_per_m2 = 501
lamination_fee = 3
lamination_weight_per_m2 = 0.16
max_discount_percent = 45
[label.material.reflective]
price_per_m2 = 1301
fee_per_piece = 11
weight_per_m2 = 0.41
[tape]
fee_per_metre = 11
image_fee = 51
max_discount_percent = 41
[tape.material.photoluminescent]
price_per_m2 = 4501
price_per_m2_with_image = 5501
weight_per_m2 = 0.76
[tag]
order_fee = 101
grommet_price = 6
grommet_weight = 0.003
print_price_per_m2 = 301
print_fee = 3
max_discount_percent = 51
[tag.material.pvc-4]
price_per_m2 = 1801
price_per_m2_with_image = 2401
weight_per_m2 = 2.6
cutting_mm_per_rouble = 51
cutting_fee = 5
[stencil]
order_fee = 101
picture_fee = 51
[stencil.material.pet]
sheet_price_per_m2 = 501
picture_price_per_m2 = 1001
weight_per_m2 = 0.81
)");
  EXPECT_EQ(file.name, "Прайс-лист декабрь 2026");
  EXPECT_EQ(file.validFrom, (CalendarDate{2026, 12, 15}));
  PriceList expected;
  expected.discount.roublesPerPercent = 4000;
  expected.label.layoutFee = 31;
  expected.label.laminationPricePerSquareMetre = 501;
  expected.label.laminationFee = 3;
  // This field is extended, so it is compared with the long double literal of the same text.
  expected.label.laminationWeightPerSquareMetre = 0.16L;
  expected.label.maxDiscountPercent = 45;
  expected.label.materials[1] = {1301, 11, 0.41};
  expected.tape.feePerMetre = 11;
  expected.tape.imageFee = 51;
  expected.tape.maxDiscountPercent = 41;
  expected.tape.materials[2] = {4501, 5501, 0.76};
  expected.tag.orderFee = 101;
  expected.tag.grommetPrice = 6;
  expected.tag.grommetWeight = 0.003L;
  expected.tag.printPricePerSquareMetre = 301;
  expected.tag.printFee = 3;
  expected.tag.maxDiscountPercent = 51;
  // The tag material holds five values, in the order the file lists them: the two prices, the
  // weight, the cutting divisor and the cutting fee.
  expected.tag.materials[5] = {1801, 2401, 2.6, 51, 5};
  expected.stencil.orderFee = 101;
  expected.stencil.pictureFee = 51;
  expected.stencil.materials[1] = {501, 1001, 0.81};
  // One comparison covers every field, so a key read into the wrong place fails here.
  EXPECT_EQ(file.prices, expected);
}

// A byte order mark some editors write is no part of the first line's number.
TEST(PriceFile, ReadsAFileThatStartsWithAByteOrderMark) {
  // The three bytes before the key are skipped, so the first line still parses; a top-level dotted
  // key also reaches its section.
  EXPECT_EQ(Read("\xEF\xBB\xBFtag.grommet_weight = 0.003\n").prices.tag.grommetWeight, 0.003L);
  EXPECT_EQ(Read("\xEF\xBB\xBF[tape]\nfee_per_metre = 12.5\n").prices.tape.feePerMetre, 12.5);
  // Three hundred characters are a name; Cyrillic letters count as one each.
  EXPECT_EQ(Read("name = \"" + std::string(MaxNameCharacters - 1, 'x') + "Я\"\n").name.size(), MaxNameCharacters + 1);
}

// A decimal becomes what the same literal in the program gives for the
// constant's kind: an extended constant is not a double widened afterwards.
TEST(PriceFile, ReadsDecimalsFromTheirTextForTheConstantsKind) {
  // The text mixes a comment after a value, an exponent, underscores between digits (1_1.0_5 is
  // 11.05) and a leading plus. Each must give the same value as the literal in the program.
  const PriceFile file = Read(R"(
[label]
lamination_weight_per_m2 = 0.15   # the nearest extended value
[label.material.reflective]
weight_per_m2 = 0.4               # the nearest double
[tag]
grommet_weight = 2e-3
[tag.material.pet]
weight_per_m2 = 1_1.0_5
price_per_m2 = +700.5
)");
  EXPECT_EQ(file.prices.label.laminationWeightPerSquareMetre, 0.15L);
  // A double 0.15 widened to extended differs from 0.15L, so the equality above shows the text was
  // read at extended precision.
  EXPECT_NE(file.prices.label.laminationWeightPerSquareMetre, static_cast<Extended>(0.15));
  // A double field holds the nearest double to the text, so it equals the double literal.
  EXPECT_EQ(file.prices.label.materials[1].weightPerSquareMetre, 0.4);
  // The exponent form 2e-3 and the plain 0.002L name the same value.
  EXPECT_EQ(file.prices.tag.grommetWeight, 0.002L);
  EXPECT_EQ(file.prices.tag.materials[0].weightPerSquareMetre, 11.05);
  EXPECT_EQ(file.prices.tag.materials[0].pricePerSquareMetre, 700.5);
}

TEST(PriceFile, WritesEveryKeySoThatReadingItBackGivesTheSameList) {
  // The built-in values are written with the quoted material header and the extended constant as
  // 0.15.
  const std::string builtIn = WritePriceFile({});
  EXPECT_THAT(builtIn, HasSubstr("[tag.material.\"pvc-0.5\"]\n"));
  EXPECT_THAT(builtIn, HasSubstr("lamination_weight_per_m2 = 0.15"));
  // Equality with a default PriceFile means an empty name and no first day came back too.
  EXPECT_EQ(Read(builtIn), PriceFile{});

  // Each value's decimal text must carry enough digits to come back exactly: a third and 0.1 + 0.2
  // in both kinds, 1e-7, the largest amount and a zero percent. The name holds a quote and a
  // backslash, which must be escaped.
  PriceFile changed;
  changed.name = "Цены \"опт\" \\ 2027";
  changed.validFrom = CalendarDate{2027, 1, 9};
  changed.prices.label.laminationWeightPerSquareMetre = 1.0L / 3;
  changed.prices.tag.grommetWeight = 0.1L + 0.2L;
  changed.prices.tape.feePerMetre = 0.1 + 0.2;
  changed.prices.stencil.materials[2].weightPerSquareMetre = 1e-7;
  changed.prices.label.materials[0].pricePerSquareMetre = LargestAmount;
  changed.prices.tag.maxDiscountPercent = 0;
  EXPECT_EQ(Read(WritePriceFile(changed)), changed);

  // Too near zero for plain digits, yet held by an extended constant: written
  // in exponent form, not as 0.
  PriceFile tiny;
  // 1e-400 lies below the smallest positive double, so only the extended field holds it.
  tiny.prices.tag.grommetWeight = 1e-400L;
  EXPECT_EQ(Read(WritePriceFile(tiny)), tiny);
}

// The dearest list a file may give, read back through a file: every amount
// at the largest, every divisor at the smallest, no discount.
PriceFile DearestFile() {
  PriceFile dearest;
  // Every section is walked through PriceSections, once per material; std::max with 1 visits a
  // section without materials once, at index 0.
  for (const PriceSection& section : PriceSections()) {
    const std::size_t materials = std::max<std::size_t>(section.materials.size(), 1);
    for (std::size_t material = 0; material < materials; ++material) {
      // The section's own keys are walked again for each material; they get the same value each
      // time.
      for (const auto& keys : {section.keys, section.MaterialKeys(material)}) {
        for (const PriceKey& key : keys) {
          // Each key's slot is a pointer into the list. The visitor sets int slots to 0, divisors
          // to 1 and all other values to LargestAmount, so each price and fee is as high, and each
          // divisor as small, as the reader allows.
          std::visit(
              [&](auto* value) {
                using T = std::remove_pointer_t<decltype(value)>;
                *value = std::is_same_v<T, int> ? T{0} : static_cast<T>(key.divisor ? 1 : LargestAmount);
              },
              key.slot(dearest.prices, material));
        }
      }
    }
  }
  // The loop gave this divisor 1; a larger step means less discount per rouble, so it is set to
  // the largest amount.
  dearest.prices.discount.roublesPerPercent = LargestAmount;
  // Passing the list through a file makes the test fail if the reader refuses any of these values.
  return Read(WritePriceFile(dearest));
}

// A list the reader takes keeps the largest orders the window's fields hold
// exact to the kopeck: no figure in exponent form, none at the exact limit.
TEST(PriceFile, TheDearestListKeepsTheLargestOrdersExact) {
  const PriceFile dearest = DearestFile();
  ASSERT_EQ(dearest.prices.label.materials[2].pricePerSquareMetre, LargestAmount);
  // The cutting figure is a divisor, so it came back as 1.
  ASSERT_EQ(dearest.prices.tag.materials[0].cuttingMillimetresPerRouble, 1);
  // Each calculator gets the largest entries its fields take: 9999 mm sizes, 99999 pieces or
  // layouts, 999999 metres, the last material index and both extras.
  const Outcome outcomes[] = {
      CalculateLabel({"9999", "9999", "99999", "99999", 2, true}, ".", dearest.prices),
      CalculateTape({"9999", "999999", 2, 1}, ".", dearest.prices),
      CalculateTag({"9999", "9999", "99999", 5, true, true}, ".", dearest.prices),
      CalculateStencil(StencilInput::FromPicture("600", "400", 2), ".", dearest.prices),  // 750 x 500 mm
  };
  for (const Outcome& outcome : outcomes) {
    // The streamed message is only built when the outcome is not a Quote, so std::get then finds
    // the report.
    ASSERT_TRUE(std::holds_alternative<Quote>(outcome)) << std::get<ValidationReport>(outcome).Text();
    const Quote& quote = std::get<Quote>(outcome);
    // Checks the three prices and the weight of each quote.
    for (const std::string* figure : {&quote.price1, &quote.price2, &quote.price3, &quote.weight}) {
      // Only digits and the point may appear: no exponent, no minus sign.
      EXPECT_EQ(figure->find_first_not_of("0123456789."), std::string::npos) << *figure;
      EXPECT_LT(std::stold(*figure), ExactAmountLimit / 4) << *figure;  // room for the offer's VAT and sums
    }
  }
}

TEST(PriceFile, ShopAndOfferSectionsReplaceTheBuiltInSellerAndTermsKeyByKey) {
  const offer::OfferSettings builtIn = offer::BuiltInOfferSettings();
  // An empty file gives the built-in seller and terms.
  EXPECT_EQ(Read("").offerSettings, builtIn);

  const PriceFile file = Read(R"(
[shop]
name = "ООО \"Маркировка\""
inn = "7701234560"
kpp = "7701AB001"
ogrn = "1027700000008"
address = "Москва, ул. Складская, 1"
phone = "+7 495 000-00-00"
email = ""
bank = "АО «Банк», БИК 044525000, р/с 40702810000000000000"
contact = "Анна Смирнова"
signatory_position = "Генеральный директор"
signatory_name = "Петров П. П."
[offer]
vat = "added"
vat_rate_percent = 5
valid_days = 30
number_prefix = ""
vat_by = "total"
payment = "100 % предоплата"
lead_time = "5 рабочих дней"
delivery = "самовывоз"
warranty = "12 месяцев"
notice = """Цены действуют
при заказе от 1000 шт."""
signature = false
descriptions = false
)");
  // Expected values start from the built-in ones, so a field the file leaves out must stay as it
  // was.
  offer::OfferSettings expected = builtIn;
  expected.shop.name = "ООО \"Маркировка\"";
  expected.shop.inn = "7701234560";
  expected.shop.kpp = "7701AB001";
  expected.shop.ogrn = "1027700000008";
  expected.shop.address = "Москва, ул. Складская, 1";
  expected.shop.phone = "+7 495 000-00-00";
  expected.shop.email = "";  // an empty detail is not printed, whatever the built-in one
  expected.shop.bank = "АО «Банк», БИК 044525000, р/с 40702810000000000000";
  expected.shop.contact = "Анна Смирнова";
  expected.shop.signatoryPosition = "Генеральный директор";
  expected.shop.signatoryName = "Петров П. П.";
  // The whole terms struct is assigned first, then the other fields one at a time.
  expected.terms = {.vat = offer::VatMode::Added, .vatRatePercent = 5, .validDays = 30, .numberPrefix = ""};
  expected.terms.vatBy = offer::VatBy::Total;
  expected.terms.payment = "100 % предоплата";
  expected.terms.leadTime = "5 рабочих дней";
  expected.terms.delivery = "самовывоз";
  expected.terms.warranty = "12 месяцев";
  // The notice in triple quotes keeps its line break as a single newline.
  expected.terms.notice = "Цены действуют\nпри заказе от 1000 шт.";
  expected.terms.signature = false;
  expected.terms.descriptions = false;
  // The whole settings compare at once, so a key read into the wrong field fails.
  EXPECT_EQ(file.offerSettings, expected);

  // The bank's codes, each account keyed to the БИК.
  const PriceFile bank = Read(R"(
[shop]
bank = "АО «Банк»"
bik = "049999123"
account = "40702810300000000001"
correspondent_account = "30101810600000000123"
)");
  // The account here is checked against the БИК given before it and passes.
  EXPECT_EQ(bank.offerSettings.shop.bik, "049999123");
  EXPECT_EQ(bank.offerSettings.shop.account, "40702810300000000001");
  EXPECT_EQ(bank.offerSettings.shop.correspondentAccount, "30101810600000000123");
  EXPECT_EQ(file.offerSettings.shop.site, builtIn.shop.site);  // left out: kept

  // Only vat is given: the shop stays built-in and the rate keeps its built-in value.
  const PriceFile terms = Read("[offer]\nvat = \"none\"\n");
  EXPECT_EQ(terms.offerSettings.shop, builtIn.shop);
  EXPECT_EQ(terms.offerSettings.terms.vat, offer::VatMode::None);
  EXPECT_EQ(terms.offerSettings.terms.vatRatePercent, builtIn.terms.vatRatePercent);
}

TEST(PriceFile, WritesTheShopAndTheOfferTermsSoThatReadingThemBackGivesTheSame) {
  // The built-in file holds both sections, with [offer] starting at its vat key.
  const std::string builtIn = WritePriceFile({});
  EXPECT_THAT(builtIn, HasSubstr("\n[shop]\n"));
  EXPECT_THAT(builtIn, HasSubstr("\n[offer]\nvat = \""));

  PriceFile changed;
  // Details left out of the initializer are empty. The round trip needs them to come back empty,
  // not as the built-in ones a left-out key would bring back.
  changed.offerSettings.shop = {.name = "ИП Иванов И. И. \"Метки\" \\ опт",
                                .inn = "770123456703",
                                .ogrn = "304770000000008",
                                .address = "Тула",
                                .bank = "БИК 047003000"};
  changed.offerSettings.shop.bik = "049999123";
  changed.offerSettings.shop.account = "40702810300000000001";
  changed.offerSettings.shop.signatoryName = "Иванов И. И.";
  // The terms sit at their low edges: no VAT, a rate of 0, one day, and a prefix holding a sign
  // and a space.
  changed.offerSettings.terms = {
      .vat = offer::VatMode::None, .vatRatePercent = 0, .validDays = 1, .numberPrefix = "№ "};
  changed.offerSettings.terms.vatExemption = "п. 2 ст. 346.11 НК РФ";
  // A notice with a line break, quotes and a backslash, each of which must survive writing.
  changed.offerSettings.terms.notice = "Две строки:\n\"вторая\" \\ с кавычками";
  changed.offerSettings.terms.signature = false;
  changed.offerSettings.terms.vatBy = offer::VatBy::Total;
  // This round trip has VAT off and an exemption given.
  EXPECT_EQ(Read(WritePriceFile(changed)), changed);
  // A second round trip, at the largest VAT rate and validity the terms allow.
  changed.offerSettings.terms = {.vat = offer::VatMode::Added,
                                 .vatRatePercent = offer::MaxVatRatePercent,
                                 .validDays = offer::MaxValidDays,
                                 .numberPrefix = "КП-"};
  EXPECT_EQ(Read(WritePriceFile(changed)), changed);
}

// 299 'x' and two 'Я' make 301 characters, one over the limit, though the bytes number more, since
// each Я takes two in UTF-8.
const std::string LongName = "name = \"" + std::string(MaxNameCharacters - 1, 'x') + "ЯЯ\"\n";

// One ASCII character over the limit for a shop detail.
const std::string LongAddress = "[shop]\naddress = \"" + std::string(offer::MaxDetailCharacters + 1, 'x') + "\"\n";

// One refused text and its single expected message. The text is a string_view so the UTF-16 cases
// keep their NUL bytes; the two long texts point into the strings above, which live as long as the
// program.
struct RefusedFile {
  const char* what;
  std::string_view text;
  const char* message;
};

using namespace std::string_view_literals;

class RefusedFiles : public ::testing::TestWithParam<RefusedFile> {};

// Each refused text must give exactly one message, equal in full to the expected one.
TEST_P(RefusedFiles, NameTheFileTheLineAndTheKey) {
  EXPECT_THAT(Refusal(GetParam().text), ElementsAre(GetParam().message));
}

// Each message is "prices.toml:", the line, the dotted key and the reason; a material name with a
// dot is quoted in the key path. UTF-16 is recognised with or without a byte order mark and is
// named with no line. An account that does not match is reported at its own line, whichever of
// account and bik comes first. Each case's what field names its test, so it must be a unique
// identifier.
INSTANTIATE_TEST_SUITE_P(
    EveryFault, RefusedFiles,
    ::testing::Values(
        RefusedFile{"unknown_top_key", "nmae = \"x\"\n",
                    "prices.toml:1: nmae: unknown key (known at the top: name, valid_from, discount, label, tape, tag, "
                    "stencil, shop, offer)"},
        RefusedFile{"unknown_key", "[label]\n\nlayout_fe = 3\n",
                    "prices.toml:3: label.layout_fe: unknown key (known here: layout_fee, lamination_price_per_m2, "
                    "lamination_fee, lamination_weight_per_m2, max_discount_percent, material)"},
        RefusedFile{"unknown_material_key", "[tag.material.pet]\nprice = 3\n",
                    "prices.toml:2: tag.material.pet.price: unknown key (known here: price_per_m2, "
                    "price_per_m2_with_image, weight_per_m2, cutting_mm_per_rouble, cutting_fee)"},
        RefusedFile{"unknown_material", "[stencil.material.\"pvc-1\"]\norder_fee = 3\n",
                    "prices.toml:1: stencil.material.pvc-1: unknown material (known: pvc-0.5, pet, pvc-2)"},
        RefusedFile{"materials_in_a_section_without", "[discount.material.pet]\n",
                    "prices.toml:1: discount.material: unknown key (known here: roubles_per_percent)"},
        RefusedFile{"string_for_a_number", "[tape]\nimage_fee = \"50\"\n",
                    "prices.toml:2: tape.image_fee: must be a number, not a string"},
        RefusedFile{"decimal_for_a_whole_number", "[label]\nlayout_fee = 30.5\n",
                    "prices.toml:2: label.layout_fee: must be a whole number, not a decimal number"},
        RefusedFile{"negative_whole_number", "[stencil]\norder_fee = -1\n",
                    "prices.toml:2: stencil.order_fee: must not be negative"},
        RefusedFile{"negative_decimal", "[tag]\ngrommet_weight = -0.002\n",
                    "prices.toml:2: tag.grommet_weight: must not be negative"},
        RefusedFile{"infinity", "[tape.material.reflective]\nprice_per_m2 = inf\n",
                    "prices.toml:2: tape.material.reflective.price_per_m2: must be a finite number"},
        RefusedFile{"not_a_number", "[tape]\nfee_per_metre = nan\n",
                    "prices.toml:2: tape.fee_per_metre: must be a finite number"},
        RefusedFile{"too_large", "[tag]\norder_fee = 1e10\n",
                    "prices.toml:2: tag.order_fee: must be at most 100000"},
        RefusedFile{"percent_above_100", "[label]\nmax_discount_percent = 101\n",
                    "prices.toml:2: label.max_discount_percent: must be from 0 to 99 (a percentage: at 100 every order "
                    "would be priced at 0,00)"},
        RefusedFile{"percent_of_100", "[tag]\nmax_discount_percent = 100\n",
                    "prices.toml:2: tag.max_discount_percent: must be from 0 to 99 (a percentage: at 100 every order "
                    "would be priced at 0,00)"},
        RefusedFile{"percent_below_0", "[tape]\nmax_discount_percent = -1\n",
                    "prices.toml:2: tape.max_discount_percent: must not be negative"},
        RefusedFile{"decimal_percent", "[tag]\nmax_discount_percent = 10.5\n",
                    "prices.toml:2: tag.max_discount_percent: must be a whole number (a percentage), not a decimal "
                    "number"},
        RefusedFile{"zero_discount_step", "[discount]\nroubles_per_percent = 0\n",
                    "prices.toml:2: discount.roubles_per_percent: must not be zero (the prices are divided by it)"},
        RefusedFile{"zero_cutting_divisor", "[tag.material.\"pvc-0.3\"]\ncutting_mm_per_rouble = 0\n",
                    "prices.toml:2: tag.material.\"pvc-0.3\".cutting_mm_per_rouble: must not be zero (the prices are "
                    "divided by it)"},
        RefusedFile{"section_not_a_table", "label = 5\n", "prices.toml:1: label: must be a table ([label]), not a whole number"},
        RefusedFile{"material_not_a_table", "[label]\nmaterial = 1\n",
                    "prices.toml:2: label.material: must be a table of materials, not a whole number"},
        RefusedFile{"name_not_a_string", "name = 2026\n", "prices.toml:1: name: must be a string in quotes, not a whole number"},
        RefusedFile{"name_too_long", LongName.c_str(), "prices.toml:1: name: must be at most 300 characters"},
        RefusedFile{"decimal_too_small", "[tape]\nfee_per_metre = 1e-400\n",
                    "prices.toml:2: tape.fee_per_metre: is too small to be held; write 0 or a larger number"},
        RefusedFile{"extended_decimal_too_small", "[tag]\ngrommet_weight = 1e-5000\n",
                    "prices.toml:2: tag.grommet_weight: is too small to be held; write 0 or a larger number"},
        RefusedFile{"two_byte_order_marks", "\xEF\xBB\xBF\xEF\xBB\xBF[tape]\nfee_per_metre = 12.5\n",
                    "prices.toml:1: starts with two byte order marks; a price file has one at most (remove the "
                    "second)"},
        RefusedFile{"utf16_with_a_byte_order_mark", "\xFF\xFE[\0t\0a\0g\0]\0\n\0"sv,
                    "prices.toml: is UTF-16 text; a price file is UTF-8 (save it again as UTF-8)"},
        RefusedFile{"utf16_big_endian_without_a_mark", "\0[\0t\0a\0g\0]\0\n"sv,
                    "prices.toml: is UTF-16 text; a price file is UTF-8 (save it again as UTF-8)"},
        RefusedFile{"name_of_two_lines", "name = \"a\\nb\"\n", "prices.toml:1: name: must be one line without control characters"},
        RefusedFile{"valid_from_a_string", "valid_from = \"2026-12-15\"\n",
                    "prices.toml:1: valid_from: must be a date such as 2026-12-15, not a string"},
        RefusedFile{"valid_from_with_a_time", "valid_from = 2026-12-15T10:00:00\n",
                    "prices.toml:1: valid_from: must be a date such as 2026-12-15, not a date and time"},
        RefusedFile{"shop_not_a_table", "shop = \"ООО\"\n", "prices.toml:1: shop: must be a table ([shop]), not a string"},
        RefusedFile{"unknown_shop_key", "[shop]\ntitle = \"ООО\"\n",
                    "prices.toml:2: shop.title: unknown key (known here: name, inn, kpp, ogrn, address, phone, email, "
                    "site, bank, bik, account, correspondent_account, contact, signatory_position, signatory_name)"},
        RefusedFile{"inn_with_a_wrong_control_digit", "[shop]\ninn = \"7701234567\"\n",
                    "prices.toml:2: shop.inn: is not a ИНН: its control digits are wrong (a mistyped digit?)"},
        RefusedFile{"ogrnip_with_a_wrong_control_digit", "[shop]\nogrn = \"304770000000000\"\n",
                    "prices.toml:2: shop.ogrn: is not a ОГРНИП: its control digit is wrong (a mistyped digit?)"},
        RefusedFile{"bik_of_eight_digits", "[shop]\nbik = \"04999912\"\n",
                    "prices.toml:2: shop.bik: must be 9 digits, or empty"},
        RefusedFile{"account_of_another_bank", "[shop]\nbik = \"049999124\"\naccount = \"40702810300000000001\"\n",
                    "prices.toml:3: shop.account: does not match the БИК 049999124: its control key is wrong (a "
                    "mistyped digit, or the account of another bank?)"},
        RefusedFile{"correspondent_account_keyed_wrong",
                    "[shop]\ncorrespondent_account = \"30101810700000000123\"\nbik = \"049999123\"\n",
                    "prices.toml:2: shop.correspondent_account: does not match the БИК 049999123: its control key is "
                    "wrong (a mistyped digit, or the account of another bank?)"},
        RefusedFile{"account_without_a_bik", "[shop]\naccount = \"40702810300000000001\"\n",
                    "prices.toml:2: shop.account: cannot be checked without the bank's БИК (give bik as well)"},
        RefusedFile{"shop_detail_not_a_string", "[shop]\ninn = 7701234567\n",
                    "prices.toml:2: shop.inn: must be a string in quotes, not a whole number"},
        RefusedFile{"shop_detail_of_two_lines", "[shop]\naddress = \"\"\"Москва,\nул. Складская\"\"\"\n",
                    "prices.toml:2: shop.address: must be one line without control characters"},
        RefusedFile{"shop_detail_with_a_tab", "[shop]\nbank = \"БИК\t044525000\"\n",
                    "prices.toml:2: shop.bank: must be one line without control characters"},
        RefusedFile{"shop_detail_with_a_line_separator", "[shop]\nname = \"ООО\u2028Метки\"\n",
                    "prices.toml:2: shop.name: must be one line without control characters"},
        RefusedFile{"shop_detail_with_a_c1_control", "[shop]\nphone = \"+7\u0085495\"\n",
                    "prices.toml:2: shop.phone: must be one line without control characters"},
        RefusedFile{"shop_detail_too_long", LongAddress.c_str(), "prices.toml:2: shop.address: must be at most 300 characters"},
        RefusedFile{"inn_of_zeros", "[shop]\ninn = \"0000000000\"\n",
                    "prices.toml:2: shop.inn: is not a ИНН: it is all zeros"},
        RefusedFile{"inn_of_11_digits", "[shop]\ninn = \"77012345678\"\n",
                    "prices.toml:2: shop.inn: must be 10 digits (an organisation's ИНН) or 12 (an entrepreneur's), or "
                    "empty"},
        RefusedFile{"inn_with_a_space", "[shop]\ninn = \"7701 234567\"\n",
                    "prices.toml:2: shop.inn: must be 10 digits (an organisation's ИНН) or 12 (an entrepreneur's), or "
                    "empty"},
        RefusedFile{"kpp_with_small_letters", "[shop]\nkpp = \"7701ab001\"\n",
                    "prices.toml:2: shop.kpp: must be 9 digits or capital Latin letters, or empty"},
        RefusedFile{"ogrn_of_14_digits", "[shop]\nogrn = \"10277000000081\"\n",
                    "prices.toml:2: shop.ogrn: must be 13 digits (ОГРН) or 15 (ОГРНИП), or empty"},
        RefusedFile{"email_without_at", "[shop]\nemail = \"zakaz.markirovka.ru\"\n",
                    "prices.toml:2: shop.email: must be one e-mail address such as zakaz@example.ru, or empty"},
        RefusedFile{"two_emails", "[shop]\nemail = \"a@b.ru, c@d.ru\"\n",
                    "prices.toml:2: shop.email: must be one e-mail address such as zakaz@example.ru, or empty"},
        RefusedFile{"email_with_a_no_break_space", "[shop]\nemail = \"a\u00a0@c\"\n",
                    "prices.toml:2: shop.email: must be one e-mail address such as zakaz@example.ru, or empty"},
        RefusedFile{"site_with_a_space", "[shop]\nsite = \"markirovka .ru\"\n",
                    "prices.toml:2: shop.site: must be an address without spaces, or empty"},
        RefusedFile{"offer_not_a_table", "offer = 10\n", "prices.toml:1: offer: must be a table ([offer]), not a whole number"},
        RefusedFile{"unknown_offer_key", "[offer]\nvat_rate = 20\n",
                    "prices.toml:2: offer.vat_rate: unknown key (known here: vat, vat_rate_percent, valid_days, "
                    "number_prefix, vat_by, vat_exemption, payment, lead_time, delivery, warranty, notice, signature, "
                    "descriptions)"},
        RefusedFile{"vat_by_not_one_of_two", "[offer]\nvat_by = \"line\"\n",
                    "prices.toml:2: offer.vat_by: must be \"row\" or \"total\""},
        RefusedFile{"signature_not_true_or_false", "[offer]\nsignature = \"yes\"\n",
                    "prices.toml:2: offer.signature: must be true or false, not a string"},
        RefusedFile{"payment_of_two_lines", "[offer]\npayment = \"100 %\\nпредоплата\"\n",
                    "prices.toml:2: offer.payment: must be one line without control characters"},
        RefusedFile{"notice_with_a_tab", "[offer]\nnotice = \"Цены\\tдействуют\"\n",
                    "prices.toml:2: offer.notice: must hold no control characters but line breaks"},
        RefusedFile{"vat_mode_not_one_of_three", "[offer]\nvat = \"Included\"\n",
                    "prices.toml:2: offer.vat: must be \"included\", \"added\" or \"none\""},
        RefusedFile{"vat_mode_not_a_string", "[offer]\nvat = false\n",
                    "prices.toml:2: offer.vat: must be a string in quotes, not true/false"},
        RefusedFile{"vat_rate_negative", "[offer]\nvat_rate_percent = -20\n",
                    "prices.toml:2: offer.vat_rate_percent: must not be negative"},
        RefusedFile{"vat_rate_absurd", "[offer]\nvat_rate_percent = 120\n",
                    "prices.toml:2: offer.vat_rate_percent: must be from 0 to 100 (a percentage)"},
        RefusedFile{"vat_rate_a_string", "[offer]\nvat_rate_percent = \"22%\"\n",
                    "prices.toml:2: offer.vat_rate_percent: must be a whole number (a percentage), not a string"},
        RefusedFile{"vat_rate_a_decimal", "[offer]\nvat_rate_percent = 6.5\n",
                    "prices.toml:2: offer.vat_rate_percent: must be a whole number (a percentage), not a decimal "
                    "number"},
        RefusedFile{"valid_days_zero", "[offer]\nvalid_days = 0\n",
                    "prices.toml:2: offer.valid_days: must be from 1 to 3650 (days)"},
        RefusedFile{"valid_days_negative", "[offer]\nvalid_days = -10\n",
                    "prices.toml:2: offer.valid_days: must be from 1 to 3650 (days)"},
        RefusedFile{"valid_days_beyond_ten_years", "[offer]\nvalid_days = 3651\n",
                    "prices.toml:2: offer.valid_days: must be from 1 to 3650 (days)"},
        RefusedFile{"valid_days_a_decimal", "[offer]\nvalid_days = 10.5\n",
                    "prices.toml:2: offer.valid_days: must be a whole number (days), not a decimal number"},
        RefusedFile{"number_prefix_with_a_slash", "[offer]\nnumber_prefix = \"КП/\"\n",
                    "prices.toml:2: offer.number_prefix: must not hold any of / \\ : * ? \" < > | (the number names "
                    "the offer's PDF file)"},
        RefusedFile{"number_prefix_too_long", "[offer]\nnumber_prefix = \"Коммерческое предложение \"\n",
                    "prices.toml:2: offer.number_prefix: must be at most 20 characters"},
        RefusedFile{"number_prefix_of_two_lines", "[offer]\nnumber_prefix = \"КП\\n\"\n",
                    "prices.toml:2: offer.number_prefix: must be one line without control characters"}),
    [](const ::testing::TestParamInfo<RefusedFile>& info) { return std::string(info.param.what); });

// Each broken text must give one message starting with the file, the line and "not a valid TOML
// file", except the last.
TEST(PriceFile, RefusesASyntaxErrorWithItsLine) {
  struct Case {
    const char* text;
    const char* start;
  };
  // The last text parses: a backslash ending a line in a multi-line basic string swallows the line
  // break, so § belongs to the string, and the only fault is the unknown key note.
  for (const Case& broken : {
           Case{"[label]\nlayout_fee = 30\nlamination_fee = = 2\n", "prices.toml:3: not a valid TOML file: "},
           // Letters where the parser looks for blank space: toml++ 3.3 had
           // undefined behaviour for them (the sanitizers catch it here).
           Case{"name = Прайс\n", "prices.toml:1: not a valid TOML file: "},
           Case{"name = \"Прайс\" декабрь\n", "prices.toml:1: not a valid TOML file: "},
           Case{"[tag]\n\u00A7 = 2\n", "prices.toml:2: not a valid TOML file: "},
           Case{"[tag]\nnote = \"\"\"\\\n\u00A7\"\"\"\n", "prices.toml:2: tag.note: unknown key"},
       }) {
    const std::vector<std::string> messages = Refusal(broken.text);
    ASSERT_EQ(messages.size(), 1U) << broken.text;
    // Only the start is compared, so the wording after it may vary.
    EXPECT_THAT(messages[0], ::testing::StartsWith(broken.start)) << broken.text;
  }
  // An unquoted text gets a hint that text goes in double quotes.
  EXPECT_THAT(Refusal("name = Прайс\n"), ElementsAre(HasSubstr("a text goes in double quotes")));
}

// ---- Nesting ---------------------------------------------------------------------------

std::string Repeated(std::string_view part, std::size_t count, std::string_view separator) {
  // Joins count copies of part with the separator between them and none before the first; a count
  // of 0 gives an empty string.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += i == 0 ? "" : separator;
    text += part;
  }
  return text;
}

// Shapes that overflowed the parser's stack with a quarter of a million
// levels, refused before the parser sees them; and the edge of the limit.
TEST(PriceFile, RefusesNestingDeeperThanTheLimitBeforeParsing) {
  const std::string limit = " (a price file nests at most 16 levels)";
  struct Case {
    std::string what;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"dotted key", Repeated("a", 250000, ".") + " = 1\n",
       "prices.toml:1: the key has more than 16 dotted parts" + limit},
      {"table header", "name = \"x\"\n[" + Repeated("a", 250000, ".") + "]\n",
       "prices.toml:2: the table header has more than 16 dotted parts" + limit},
      {"array of tables header", "\n\n[[" + Repeated("a", 17, " . ") + "]]\n",
       "prices.toml:3: the table header has more than 16 dotted parts" + limit},
      {"quoted parts", Repeated("\"a\"", 17, ".") + " = 1\n",
       "prices.toml:1: the key has more than 16 dotted parts" + limit},
      {"nested arrays", "[label]\nlayout_fee = " + std::string(250000, '[') + std::string(250000, ']') + "\n",
       "prices.toml:2: inline tables or arrays nested more than 16 deep" + limit},
      {"nested inline tables", "a = " + Repeated("{b = ", 100000, "") + "1" + std::string(100000, '}') + "\n",
       "prices.toml:1: inline tables or arrays nested more than 16 deep" + limit},
      {"arrays over lines", "a = [\n" + Repeated("[", 17, "\n") + "\n",
       "prices.toml:17: inline tables or arrays nested more than 16 deep" + limit},
      {"key in an inline table", "a = [{b = 1, " + Repeated("c", 17, ".") + " = 2}]\n",
       "prices.toml:1: the key has more than 16 dotted parts" + limit},
      // What a string or comment holds is no level, and its lines are counted.
      {"after a multi-line string", "name = \"\"\"[[[{{{.\n...\"\"\"\"\n" + Repeated("a", 17, ".") + " = 1\n",
       "prices.toml:3: the key has more than 16 dotted parts" + limit},
      {"after a literal string", "a = ''''\n[[[''''\nb = '{{{'\n" + Repeated("a", 17, ".") + " = 1\n",
       "prices.toml:4: the key has more than 16 dotted parts" + limit},
  };
  for (const Case& item : cases) {
    // The case's what is printed on failure to tell the cases apart.
    EXPECT_THAT(Refusal(item.text), ElementsAre(item.message)) << item.what;
  }

  // Sixteen levels pass to the reader, which names what it does not know.
  EXPECT_THAT(Refusal(Repeated("a", 16, ".") + " = 1\n"), ElementsAre(HasSubstr("a: unknown key")));
  // Sixteen parts are let through, and the reader reports the second label as unknown under the
  // label section.
  EXPECT_THAT(Refusal("[" + Repeated("label", 16, ".") + "]\n"), ElementsAre(HasSubstr("label.label: unknown key")));
  // Sixteen nested arrays also pass the limit, and the top key a is refused.
  EXPECT_THAT(Refusal("a = " + std::string(16, '[') + std::string(16, ']') + "\n"),
              ElementsAre(HasSubstr("a: unknown key")));
  // Dots, brackets and quotes in strings and comments are no levels.
  const PriceFile quoted = Read("name = \"" + std::string(300, '.').substr(0, 290) + "[{\\\"'\"  # " +
                                std::string(40, '[') + Repeated("a", 40, ".") + "\n[tag]\norder_fee = 1.5\n");
  // The name is 290 dots plus four quoted signs, within the 300-character limit, and the comment
  // after it holds 40 brackets and 40 dotted parts. The file reads, and the tag fee after them is
  // taken.
  EXPECT_EQ(quoted.prices.tag.orderFee, 1.5);
  // A comment after a value holds more brackets than the limit, yet the value is read.
  EXPECT_EQ(Read("[tag]\norder_fee = 1.5  # [[[[[[[[[[[[[[[[[[[\n").prices.tag.orderFee, 1.5);
  EXPECT_THAT(Refusal("name = '''.[.{.\n" + Repeated("a", 40, ".") + "'''\n[tag]\norder_fee = 2\n"),
              ElementsAre("prices.toml:1: name: must be one line without control characters"));
}

TEST(PriceFile, ReportsEveryFaultInTheOrderOfTheLines) {
  // All three faults are reported, in line order: the reader does not stop at the first, and the
  // misspelt key comes last because its line is last.
  EXPECT_THAT(Refusal("[tape]\nmax_discount_percent = 400\n[label]\nlayout_fee = -3\nlayuot_fee = 3\n"),
              ElementsAre(HasSubstr("prices.toml:2: tape.max_discount_percent: must be from 0 to 99"),
                          "prices.toml:4: label.layout_fee: must not be negative",
                          HasSubstr("prices.toml:5: label.layuot_fee: unknown key")));
}

TEST(PriceFile, ReadsAFileAndNamesAFileItCannotRead) {
  // A folder for this test, with the file written into it before reading.
  const markcalc::testing::TempDir directory;
  const std::filesystem::path path = directory.path() / "prices.toml";
  directory.Write("prices.toml", "[stencil]\norder_fee = 120\n");
  const Result<PriceFile> read = ReadPriceFile(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->prices.stencil.orderFee, 120);

  // A missing file is an Unavailable problem naming the path and the system's reason, not
  // BadInput.
  const Result<PriceFile> missing = ReadPriceFile(directory.path() / "missing.toml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), Unavailable((directory.path() / "missing.toml").string() +
                                         ": cannot read: No such file or directory"));
}

TEST(PricesInForce, InformationLineNamesTheListAndItsFirstDay) {
  struct Case {
    std::string name;
    std::optional<CalendarDate> validFrom;
    std::string line;
  };
  // An empty name falls back to the file name of path, without its folders. The day and month take
  // two digits each, day first, and a list without a first day gets no date part.
  const Case cases[] = {
      {"Декабрь", CalendarDate{2026, 12, 1}, "Прайс-лист: Декабрь, действует с 01.12.2026"},
      {"Декабрь", std::nullopt, "Прайс-лист: Декабрь"},
      {"", CalendarDate{2027, 1, 9}, "Прайс-лист: shop.toml, действует с 09.01.2027"},  // the file's name
  };
  for (const Case& item : cases) {
    // Each case fills only the name and the first day; the path is the same throughout.
    PricesInForce inForce;
    inForce.file.name = item.name;
    inForce.file.validFrom = item.validFrom;
    inForce.path = std::filesystem::path("/etc/xdg/markcalc") / "shop.toml";
    EXPECT_EQ(inForce.InformationLine(), item.line);
  }
  // A default PricesInForce gives an empty line.
  EXPECT_EQ(PricesInForce{}.InformationLine(), "");
}

}  // namespace
}  // namespace markcalc::prices
