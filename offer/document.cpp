#include "offer/document.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "pdf/writer.h"
#include "texts/offer_texts.h"

namespace markcalc::offer {

namespace {

using pdf::Face;

// ---- Page ---------------------------------------------------------------------

constexpr double Mm = pdf::PointsPerMillimetre;
constexpr double PageLeft = 20 * Mm;
constexpr double PageRight = pdf::A4Width - 15 * Mm;
constexpr double PageTop = 15 * Mm;
constexpr double FooterBaseline = pdf::A4Height - 10 * Mm;
constexpr double PageBottom = pdf::A4Height - 18 * Mm;  // where the flow stops; the footer is below
constexpr double TextWidth = PageRight - PageLeft;

constexpr double BodySize = 9.5;
constexpr double TitleSize = 13;
constexpr double SmallSize = 8;
// DejaVu Sans rises 0.93 of its size above the baseline; lines are 1.25 apart.
constexpr double AscentShare = 0.93;
constexpr double LineShare = 1.25;
double LineHeight(double size) { return size * LineShare; }

constexpr double CellPadding = 1.2 * Mm;
constexpr double RuleWidth = 0.5;
constexpr double HeaderGrey = 0.9;
// Where the line to sign on starts (unless the position is longer), and its length.
constexpr double SignatureIndent = 60 * Mm;
constexpr double SignatureRule = 45 * Mm;
// The name column keeps at least this part of the table's width.
constexpr double LeastNameShare = 0.4;

enum class Align { Left, Centre, Right };

struct Style {
  Face face = Face::Regular;
  double size = BodySize;
  Align align = Align::Left;
};

constexpr Style Plain{};
constexpr Style Bold{Face::Bold};
constexpr Style Small{Face::Regular, SmallSize};

double AlignedX(const std::string& line, const Style& style, double left, double width) {
  switch (style.align) {
    case Align::Left:
      return left;
    case Align::Centre:
      return left + (width - pdf::TextWidth(style.face, style.size, line)) / 2;
    case Align::Right:
      return left + width - pdf::TextWidth(style.face, style.size, line);
  }
  return left;
}

// ---- The table ------------------------------------------------------------------

struct Column {
  std::string heading;
  Align align;
};

using Cells = std::vector<std::string>;

// The widest word of `text`.
double WidestWord(Face face, double size, std::string_view text) {
  double widest = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    widest = std::max(widest, pdf::TextWidth(face, size, text.substr(start, end - start)));
    start = end + 1;
  }
  return widest;
}

// The narrowest width (between the widest word and the whole) at which
// `heading` wraps into at most `lines` lines.
double WidthInLines(std::string_view heading, std::size_t lines) {
  double narrow = WidestWord(Face::Bold, BodySize, heading);
  double wide = pdf::TextWidth(Face::Bold, BodySize, heading);
  while (wide - narrow > 0.5) {
    const double middle = (narrow + wide) / 2;
    (pdf::Wrap(Face::Bold, BodySize, heading, middle).size() <= lines ? wide : narrow) = middle;
  }
  return wide;
}

// Every column but the name (column 1) as wide as its widest cell and its
// heading on one line; where that leaves the name less than LeastNameShare,
// the headings take two lines, then as many as their words. The name takes
// the rest; should even that leave it too little, the other columns give way
// alike.
std::vector<double> ColumnWidths(const std::vector<Column>& columns, const std::vector<Cells>& rows) {
  const double most = TextWidth * (1 - LeastNameShare);
  // The number column holds four digits at least: item 1000 stays on one line.
  const double fourDigits = pdf::TextWidth(Face::Regular, BodySize, "0000") + 2 * CellPadding;
  std::vector<double> cells(columns.size(), 0);
  for (std::size_t column = 0; column < columns.size(); ++column) {
    for (const Cells& row : rows) {
      cells[column] = std::max(cells[column], pdf::TextWidth(Face::Regular, BodySize, row[column]));
    }
  }
  std::vector<double> widths;
  double others = 0;
  for (const std::size_t headingLines : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
    widths.assign(columns.size(), 0);
    others = 0;
    for (std::size_t column = 0; column < columns.size(); ++column) {
      if (column == 1) {
        continue;
      }
      const std::string& heading = columns[column].heading;
      const double width = headingLines == 0 ? WidestWord(Face::Bold, BodySize, heading)
                                             : WidthInLines(heading, headingLines);
      widths[column] = std::max(std::max(width, cells[column]) + 2 * CellPadding, column == 0 ? fourDigits : 0.0);
      others += widths[column];
    }
    if (others <= most) {
      break;
    }
  }
  if (others > most) {
    for (double& width : widths) {
      width *= most / others;
    }
    others = most;
  }
  widths[1] = TextWidth - others;
  return widths;
}

// ---- The flow of the document --------------------------------------------------
//
// Paragraphs and table rows are placed line by line from the top of a page
// down; what does not fit goes on the next page. A row taller than what is
// left starts the next page when it fits there whole, and is split between
// pages (each part boxed, the header above it) when it does not; a table row
// starting a page has the table's header above it. Nothing is cut.
class Flow {
 public:
  explicit Flow(pdf::Document& document) : document_(document) { NewPage(); }

  void Space(double points) {
    if (y_ > PageTop) {
      y_ += points;
    }
  }

  // Starts the next page unless `height` fits on this one.
  void KeepTogether(double height) {
    if (y_ > PageTop && y_ + height > PageBottom) {
      NewPage();
    }
  }

  void Paragraph(std::string_view text, const Style& style, double spaceBefore = 0) {
    Space(spaceBefore);
    for (const std::string& line : pdf::Wrap(style.face, style.size, text, TextWidth)) {
      Line(line, style);
    }
  }

  void Table(const std::vector<Column>& columns, const std::vector<Cells>& rows) {
    widths_ = ColumnWidths(columns, rows);
    columns_ = columns;
    header_ = WrapCells(Face::Bold, [&](std::size_t column) { return columns[column].heading; });
    // The header never stands alone at the foot of a page.
    KeepTogether(RowHeight(header_.size() + 1));
    Header();
    for (const Cells& row : rows) {
      Row(WrapCells(Face::Regular, [&](std::size_t column) { return row[column]; }));
    }
  }

  // "{position} ______________ / {name} /" on a line to sign on, the stamp's
  // place under it; kept together on one page.
  void Signature(const std::string& position, const std::string& name, const std::string& stamp) {
    const double line = LineHeight(BodySize);
    Space(8 * Mm);
    KeepTogether(3 * line);
    const double baseline = y_ + line + BodySize * AscentShare;
    page_->Text(PageLeft, baseline, Face::Regular, BodySize, position);
    const double ruleLeft =
        PageLeft + std::max(SignatureIndent, pdf::TextWidth(Face::Regular, BodySize, position) + 4 * Mm);
    page_->Line(ruleLeft, baseline + 1, ruleLeft + SignatureRule, baseline + 1, RuleWidth);
    if (!name.empty()) {
      page_->Text(ruleLeft + SignatureRule + 2 * Mm, baseline, Face::Regular, BodySize, "/ " + name + " /");
    }
    page_->Text(ruleLeft, baseline + 2 * line, Face::Regular, BodySize, stamp);
    y_ += 3 * line;
  }

  // "Страница N из M" on every page, with the offer's number.
  void Footers(const std::string& number) {
    const std::size_t pages = document_.PageCount();
    for (std::size_t index = 0; index < pages; ++index) {
      pdf::Page& page = document_.PageAt(index);
      const std::string counter = std::string(texts::OfferPage) + std::to_string(index + 1) +
                                  std::string(texts::OfferPageOf) + std::to_string(pages);
      page.Line(PageLeft, FooterBaseline - SmallSize * 1.5, PageRight, FooterBaseline - SmallSize * 1.5, 0.3);
      page.Text(PageLeft, FooterBaseline, Face::Regular, SmallSize, number);
      page.Text(PageRight - pdf::TextWidth(Face::Regular, SmallSize, counter), FooterBaseline, Face::Regular,
                SmallSize, counter);
    }
  }

 private:
  // A cell's lines, column by column.
  using WrappedRow = std::vector<std::vector<std::string>>;

  template <typename CellText>
  WrappedRow WrapCells(Face face, CellText cellText) const {
    WrappedRow row;
    for (std::size_t column = 0; column < widths_.size(); ++column) {
      row.push_back(pdf::Wrap(face, BodySize, cellText(column), widths_[column] - 2 * CellPadding));
    }
    return row;
  }

  static std::size_t LineCount(const WrappedRow& row) {
    std::size_t lines = 1;
    for (const auto& cell : row) {
      lines = std::max(lines, cell.size());
    }
    return lines;
  }

  static double RowHeight(std::size_t lines) { return static_cast<double>(lines) * LineHeight(BodySize) + 2 * CellPadding; }

  void Line(const std::string& line, const Style& style) {
    const double height = LineHeight(style.size);
    if (y_ + height > PageBottom && y_ > PageTop) {
      NewPage();
    }
    // Right-aligned text ends where the table's amounts end.
    const double width = style.align == Align::Right ? TextWidth - CellPadding : TextWidth;
    page_->Text(AlignedX(line, style, PageLeft, width), y_ + style.size * AscentShare, style.face, style.size, line);
    y_ += height;
  }

  void Header() {
    const double height = RowHeight(LineCount(header_));
    page_->FilledBox(PageLeft, y_, TextWidth, height, HeaderGrey);
    DrawCells(header_, 0, LineCount(header_), Face::Bold, true);
    y_ += height;
    headerOnly_ = true;
  }

  void Row(const WrappedRow& row) {
    const std::size_t lines = LineCount(row);
    std::size_t from = 0;
    while (from < lines) {
      const std::size_t left = lines - from;
      const double room = PageBottom - y_ - 2 * CellPadding;
      const auto fitting = static_cast<std::size_t>(std::max(0.0, std::floor(room / LineHeight(BodySize) + 1e-9)));
      const bool wholeOnNextPage = RowHeight(left) <= PageBottom - PageTop - RowHeight(LineCount(header_));
      if (fitting == 0 || (fitting < left && wholeOnNextPage && !headerOnly_)) {
        NewPage();
        Header();
        continue;
      }
      const std::size_t taken = std::min(fitting, left);
      DrawCells(row, from, taken, Face::Regular, false);
      y_ += RowHeight(taken);
      from += taken;
      headerOnly_ = false;
    }
  }

  // Lines [from, from + count) of every cell, each cell boxed.
  void DrawCells(const WrappedRow& row, std::size_t from, std::size_t count, Face face, bool header) {
    const double height = RowHeight(count);
    double left = PageLeft;
    for (std::size_t column = 0; column < row.size(); ++column) {
      const double width = widths_[column];
      page_->Box(left, y_, width, height, RuleWidth);
      const Style style{face, BodySize, header ? Align::Centre : columns_[column].align};
      const auto& lines = row[column];
      for (std::size_t line = from; line < lines.size() && line < from + count; ++line) {
        const double baseline = y_ + CellPadding + static_cast<double>(line - from) * LineHeight(BodySize) +
                                BodySize * AscentShare;
        page_->Text(AlignedX(lines[line], style, left + CellPadding, width - 2 * CellPadding), baseline, face,
                    BodySize, lines[line]);
      }
      left += width;
    }
  }

  void NewPage() {
    page_ = &document_.AddPage();
    y_ = PageTop;
    headerOnly_ = false;
  }

  pdf::Document& document_;
  pdf::Page* page_ = nullptr;
  double y_ = PageTop;
  std::vector<double> widths_;
  std::vector<Column> columns_;
  WrappedRow header_;
  bool headerOnly_ = false;  // the last thing placed is a table header
};

// ---- The offer ---------------------------------------------------------------------

// "\r\n" separated lines as "\n" separated ones.
std::string Lines(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c != '\r') {
      lines += c;
    }
  }
  return lines;
}

void ItemsTable(Flow& flow, const OfferFigures& figures) {
  const OfferColumns& headings = figures.columns;
  const bool vatColumn = !headings.vat.empty();
  std::vector<Column> columns{
      {headings.number, Align::Right}, {headings.name, Align::Left},  {headings.quantity, Align::Right},
      {headings.unit, Align::Left},    {headings.price, Align::Right}, {headings.sum, Align::Right},
  };
  if (vatColumn) {
    columns.push_back({headings.vat, Align::Right});
  }
  std::vector<Cells> rows;
  rows.reserve(figures.rows.size());
  for (const OfferRow& row : figures.rows) {
    rows.push_back({std::to_string(row.number), row.summary, row.quantity, row.unit, row.priceText, row.sumText});
    if (vatColumn) {
      rows.back().push_back(row.vatText);
    }
  }
  flow.Table(columns, rows);
}

void BuildDocument(Flow& flow, const OfferFigures& figures) {
  for (std::size_t line = 0; line < figures.sellerLines.size(); ++line) {
    flow.Paragraph(figures.sellerLines[line], line == 0 ? Bold : Plain);
  }
  flow.Paragraph(figures.title, {Face::Bold, TitleSize, Align::Centre}, 6 * Mm);
  for (std::size_t line = 0; line < figures.buyerLines.size(); ++line) {
    flow.Paragraph(figures.buyerLines[line], Plain, line == 0 ? 3 * Mm : 0);
  }

  flow.Space(3 * Mm);
  ItemsTable(flow, figures);

  // The totals right under the sums, a caption and its amount as one line,
  // so that a reader copies them together.
  constexpr Style Total{Face::Bold, BodySize, Align::Right};
  flow.Space(2 * Mm);
  for (const TotalLine& line : figures.totalLines) {
    flow.Paragraph(line.amount.empty() ? line.caption
                                       : line.caption + std::string(texts::OfferTotalSeparator) + line.amount,
                   Total);
  }
  flow.Paragraph(figures.weightLine, {Face::Regular, BodySize, Align::Right});
  flow.Paragraph(figures.amountInWords, Bold, 2 * Mm);
  flow.Paragraph(figures.validUntilText, Bold, 4 * Mm);

  if (!figures.termsLines.empty()) {
    flow.KeepTogether(LineHeight(BodySize) * 2 + 4 * Mm);
    flow.Paragraph(figures.termsHeading, Bold, 4 * Mm);
    for (const std::string& line : figures.termsLines) {
      flow.Paragraph(line, Plain);
    }
  }
  if (!figures.notice.empty()) {
    flow.Paragraph(figures.notice, Plain, 4 * Mm);
  }
  if (!figures.contactsLine.empty()) {
    flow.Paragraph(figures.contactsLine, Plain, 2 * Mm);
  }
  if (figures.signature) {
    flow.Signature(figures.signature->position, figures.signature->name, figures.signature->stamp);
  }

  // The descriptions last, as an appendix: each with the rows it belongs to.
  if (!figures.descriptions.empty()) {
    flow.KeepTogether(LineHeight(BodySize) + LineHeight(SmallSize) * 3 + 8 * Mm);
    flow.Paragraph(figures.descriptionsHeading, Bold, 8 * Mm);
    for (const OfferDescription& description : figures.descriptions) {
      flow.KeepTogether(LineHeight(SmallSize) * 3 + 2 * Mm);
      flow.Paragraph(description.caption, {Face::Bold, SmallSize, Align::Left}, 2 * Mm);
      flow.Paragraph(Lines(description.text), Small);
    }
  }
}

// The number as a file name: characters that would leave the folder or that
// file systems refuse become "_".
std::filesystem::path FileNameOf(std::string_view number) {
  std::string name;
  for (const char c : number) {
    const auto byte = static_cast<unsigned char>(c);
    const bool refused = byte < 0x20 || byte == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
    name += refused ? '_' : c;
  }
  if (name.empty() || name.front() == '.') {
    name.insert(name.begin(), '_');
  }
  name += ".pdf";
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string SystemReason(int error) { return std::generic_category().message(error); }

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A new file of a name no one else has in `folder`, open for writing.
struct TemporaryFile {
  std::filesystem::path path;
  int descriptor = -1;
};

TemporaryFile CreateTemporary(const std::filesystem::path& folder, int& error) {
  // Names from a random start and a counter: two programs, or two threads of
  // one, never take the same file (creation is exclusive), and rarely try to.
  static std::atomic<unsigned> counter{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".markcalc-%08x.part", counter.fetch_add(0x9E3779B9u));
    const std::filesystem::path path = folder / name;
#ifdef _WIN32
    const int descriptor = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // A document gets the permissions any new file of the user gets (the umask applies).
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (descriptor >= 0) {
      return {path, descriptor};
    }
    error = errno;
    if (error != EEXIST) {
      return {};
    }
  }
  return {};
}

// Writes everything and makes it durable; an errno value, 0 on success.
int WriteAndClose(int descriptor, std::string_view bytes) {
  int error = 0;
  while (!bytes.empty() && error == 0) {
#ifdef _WIN32
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int written = ::_write(descriptor, bytes.data(), static_cast<unsigned>(chunk));
#else
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
#endif
    if (written < 0) {
      error = errno == EINTR ? 0 : errno;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
#ifdef _WIN32
  if (error == 0 && ::_commit(descriptor) != 0) {
    error = errno;
  }
  if (::_close(descriptor) != 0 && error == 0) {
    error = errno;
  }
#else
  if (error == 0 && ::fsync(descriptor) != 0) {
    error = errno;
  }
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
#endif
  return error;
}

// Gives `from` the name `to`; an existing `to` is replaced only when
// `replace` is set. An errno value, 0 on success.
int Rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
#ifdef _WIN32
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (::MoveFileExW(from.c_str(), to.c_str(), flags)) {
    return 0;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
#else
  if (replace) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  // A hard link never replaces a file; the temporary name is removed after.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  const int error = errno;
  if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP) {
    return error;
  }
  // A file system without hard links: look, then rename.
  std::error_code ignored;
  if (std::filesystem::exists(to, ignored)) {
    return EEXIST;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

}  // namespace

Result<std::string> RenderOfferPdf(const Offer& offer, const OfferFigures& figures) {
  pdf::Document document;
  document.SetTitle(figures.title);
  document.SetCreator("markcalc");
  Flow flow(document);
  BuildDocument(flow, figures);
  flow.Footers(offer.number);
  return document.Finish();
}

Result<std::string> RenderOfferPdf(const Offer& offer) {
  const Result<OfferFigures> figures = Figure(offer);
  if (!figures) {
    return figures.error();
  }
  return RenderOfferPdf(offer, *figures);
}

Result<void> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, bool replace) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const auto failure = [&path](const std::string& reason) { return Unavailable(PathText(path) + ": " + reason); };
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return failure(error ? error.message() : SystemReason(ENOTDIR));
  }
  if (std::filesystem::is_directory(path, error)) {
    return failure(SystemReason(EISDIR));
  }
  // A hidden name in the same folder, so that the rename stays on one file system.
  int reason = 0;
  const TemporaryFile temporary = CreateTemporary(folder, reason);
  if (temporary.descriptor < 0) {
    return failure(SystemReason(reason));
  }
  reason = WriteAndClose(temporary.descriptor, bytes);
  if (reason == 0) {
    reason = Rename(temporary.path, path, replace);
  }
  if (reason != 0) {
    std::filesystem::remove(temporary.path, error);
    return failure(SystemReason(reason));
  }
  return {};
}

Result<SavedOffer> SaveOfferInFolder(Offer offer, const std::filesystem::path& folder, const Minute& made) {
  if (const Result<OfferFigures> figured = Figure(offer); !figured) {
    return figured.error();
  }
  constexpr int MostCopiesPerMinute = 1000;
  Result<void> lastWrite;
  const std::string given = offer.number;
  for (int copy = 1; copy <= MostCopiesPerMinute; ++copy) {
    offer.number = !given.empty() ? (copy == 1 ? given : given + "-" + std::to_string(copy))
                                  : OfferNumber(offer.settings.terms.numberPrefix, made, copy);
    const std::filesystem::path path = folder / FileNameOf(offer.number);
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
      continue;
    }
    // The title carries the number: figured again for each.
    const Result<std::string> pdf = RenderOfferPdf(offer);
    if (!pdf) {
      return pdf.error();
    }
    lastWrite = WriteWholeFile(path, *pdf, false);
    if (lastWrite) {
      return SavedOffer{path, offer.number};
    }
    // Someone else took the name between the look and the rename: the next copy.
    if (!std::filesystem::exists(path, ignored)) {
      return std::move(lastWrite).error();
    }
  }
  if (lastWrite) {
    return Unavailable(PathText(folder) + ": " + SystemReason(EEXIST));
  }
  return std::move(lastWrite).error();
}

}  // namespace markcalc::offer
