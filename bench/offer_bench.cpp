// The commercial offer's PDF: the time to draw an offer of 4 mixed items and
// of 1000 (the most an offer holds), and the size of the file each gives
// (counter "bytes"). The figures are worked out once, outside the timing:
// what is timed is the document alone (layout, fonts, compression).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "calc/calculators.h"
#include "offer/document.h"

namespace {

using namespace markcalc;

std::vector<offer::OfferItem> FourItems() {
  LabelInput label;
  label.width = "289";
  label.height = "343";
  label.quantity = "10";
  label.layouts = "2";
  label.material = 2;
  label.laminate = true;
  TapeInput tape;
  tape.length = "25";
  TagInput tag;
  tag.quantity = "500";
  const StencilInput stencil;
  const auto item = [](const Outcome& outcome, const offer::ItemQuantity& quantity) {
    return offer::MakeOfferItem(std::get<Quote>(outcome), quantity);
  };
  return {item(CalculateLabel(label, ","), offer::QuantityOf(label)), item(CalculateTape(tape, ","), offer::QuantityOf(tape)),
          item(CalculateTag(tag, ","), offer::QuantityOf(tag)), item(CalculateStencil(stencil, ","), offer::QuantityOf(stencil))};
}

offer::Offer OfferOf(std::size_t items) {
  offer::Offer offer;
  offer.number = "КП-20261215-1200";
  offer.date = offer::Date{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(15)};
  offer.decimalSeparator = ",";
  offer.settings = offer::BuiltInOfferSettings();
  const std::vector<offer::OfferItem> four = FourItems();
  for (std::size_t index = 0; index < items; ++index) {
    offer.items.push_back(four[index % four.size()]);
  }
  return offer;
}

void BM_OfferPdf(benchmark::State& state) {
  const offer::Offer offer = OfferOf(static_cast<std::size_t>(state.range(0)));
  const offer::OfferFigures figures = offer::Figure(offer).value();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string pdf = offer::RenderOfferPdf(offer, figures).value();
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OfferPdf)->Arg(4)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
