#include "offer/document.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "texts/offer_texts.h"

namespace markcalc::offer {

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// ---- Fonts ------------------------------------------------------------------

constexpr std::string_view FontFamily = "DejaVu Sans";
// Debian's fonts-dejavu-core; loaded directly when fontconfig does not list it.
constexpr std::array FontFiles{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

QFont DocumentFont(qreal pointSize) {
  static const bool available = [] {
    bool found = QFontDatabase::hasFamily(Q(FontFamily));
    for (const char* file : FontFiles) {
      if (!found && QFile::exists(QString::fromLatin1(file))) {
        found = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 || found;
      }
    }
    return found;
  }();
  QFont font(Q(FontFamily));
  font.setPointSizeF(pointSize);
  if (!available) {
    font.setStyleHint(QFont::SansSerif);
  }
  return font;
}

constexpr qreal BodyPoints = 9.5;
constexpr qreal TitlePoints = 13;
constexpr qreal SmallPoints = 8;

// ---- Page -------------------------------------------------------------------

constexpr int Resolution = 300;                        // dots per inch of the layout
const QMarginsF PageMarginsMm{20, 15, 15, 15};         // left, top, right, bottom
constexpr qreal FooterHeightMm = 8;
constexpr qreal MmPerInch = 25.4;

qreal Dots(qreal millimetres) { return millimetres / MmPerInch * Resolution; }

// ---- Blocks of text ------------------------------------------------------------
//
// The document is a flow of small blocks (a paragraph, a row of the table)
// placed page by page: a block that does not fit on what is left of a page
// starts the next, and a row that starts a page is preceded by the table's
// header. Each block is laid out on its own, so the cost grows with the
// number of items and not faster.

enum class Weight { Plain, Bold };

struct TextStyle {
  qreal points = BodyPoints;
  Weight weight = Weight::Plain;
  Qt::Alignment alignment = Qt::AlignLeft;
};

// `text` laid out `width` wide on the PDF's device.
std::unique_ptr<QTextDocument> LaidOut(QPaintDevice& device, const QString& text, const TextStyle& style,
                                       qreal width) {
  auto document = std::make_unique<QTextDocument>();
  document->documentLayout()->setPaintDevice(&device);
  QFont font = DocumentFont(style.points);
  font.setWeight(style.weight == Weight::Bold ? QFont::Bold : QFont::Normal);
  document->setDefaultFont(font);
  document->setDocumentMargin(0);
  QTextOption option(style.alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document->setDefaultTextOption(option);
  document->setPlainText(text);
  document->setTextWidth(width);
  return document;
}

struct Paragraph {
  std::unique_ptr<QTextDocument> text;
  qreal spaceBefore;  // device units
};

struct Row {
  std::vector<std::unique_ptr<QTextDocument>> cells;
  qreal height;
};

// The items' table: column widths in parts of the text width.
constexpr std::array<qreal, 6> ColumnShares{0.05, 0.47, 0.11, 0.06, 0.14, 0.17};
constexpr qreal CellPaddingMm = 1;

class Flow {
 public:
  Flow(QPaintDevice& device, QSizeF area) : device_(device), area_(area) {
    qreal left = 0;
    for (const qreal share : ColumnShares) {
      columnLefts_.push_back(left);
      columnWidths_.push_back(share * area.width());
      left += share * area.width();
    }
  }

  void Add(const QString& text, const TextStyle& style, qreal spaceBeforeMm = 0) {
    blocks_.emplace_back(Paragraph{LaidOut(device_, text, style, area_.width()), Dots(spaceBeforeMm)});
  }

  // A text of CR LF separated lines, one block each.
  void AddLines(std::string_view text, const TextStyle& style, qreal spaceBeforeMm) {
    const QStringList lines = Q(text).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      Add(lines[i], style, i == 0 ? spaceBeforeMm : 0);
    }
  }

  void SetHeader(const std::array<QString, 6>& cells, const std::array<Qt::Alignment, 6>& alignments) {
    header_ = MakeRow(cells, alignments, Weight::Bold);
  }

  // Rows follow the header; the first row comes `spaceBeforeMm` after what precedes the table.
  void AddRow(const std::array<QString, 6>& cells, const std::array<Qt::Alignment, 6>& alignments,
              qreal spaceBeforeMm = 0) {
    blocks_.emplace_back(MakeRow(cells, alignments, Weight::Plain));
    rowSpaces_.push_back({blocks_.size() - 1, Dots(spaceBeforeMm)});
  }

  // Places every block; gives the number of pages.
  int Place() {
    int page = 0;
    qreal y = 0;
    bool previousWasRow = false;
    for (std::size_t index = 0; index < blocks_.size(); ++index) {
      const bool isRow = std::holds_alternative<Row>(blocks_[index]);
      const bool firstRow = isRow && !previousWasRow;
      qreal before = SpaceBefore(index);
      // The first row keeps the header with it; a row on a new page gets one.
      qreal height = Height(blocks_[index]) + (firstRow ? header_.height : 0);
      if (y > 0 && y + before + height > area_.height()) {
        ++page;
        y = 0;
        before = 0;
        if (isRow && !firstRow) {
          placements_.push_back({page, y, nullptr});
          y += header_.height;
        }
      }
      y += before;
      if (firstRow) {
        placements_.push_back({page, y, nullptr});
        y += header_.height;
        height -= header_.height;
      }
      placements_.push_back({page, y, &blocks_[index]});
      y += height;
      previousWasRow = isRow;
    }
    return page + 1;
  }

  // Draws what Place() put on `page`.
  void Draw(QPainter& painter, int page) const {
    for (const Placement& placement : placements_) {
      if (placement.page != page) {
        continue;
      }
      if (placement.block == nullptr) {
        DrawRow(painter, header_, placement.y);
      } else if (const auto* row = std::get_if<Row>(placement.block)) {
        DrawRow(painter, *row, placement.y);
      } else {
        const auto& paragraph = std::get<Paragraph>(*placement.block);
        painter.save();
        painter.translate(0, placement.y);
        paragraph.text->drawContents(&painter);
        painter.restore();
      }
    }
  }

 private:
  using Block = std::variant<Paragraph, Row>;
  struct Placement {
    int page;
    qreal y;
    const Block* block;  // null: the table's header
  };

  Row MakeRow(const std::array<QString, 6>& cells, const std::array<Qt::Alignment, 6>& alignments, Weight weight) {
    Row row{{}, 0};
    const qreal padding = Dots(CellPaddingMm);
    for (std::size_t column = 0; column < cells.size(); ++column) {
      row.cells.push_back(LaidOut(device_, cells[column], {BodyPoints, weight, alignments[column]},
                                  columnWidths_[column] - 2 * padding));
      row.height = std::max(row.height, row.cells.back()->size().height() + 2 * padding);
    }
    return row;
  }

  void DrawRow(QPainter& painter, const Row& row, qreal y) const {
    const qreal padding = Dots(CellPaddingMm);
    painter.save();
    painter.setPen(QPen(Qt::black, Dots(0.2)));
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
      const QRectF cell(columnLefts_[column], y, columnWidths_[column], row.height);
      painter.drawRect(cell);
      painter.save();
      painter.translate(cell.topLeft() + QPointF(padding, padding));
      row.cells[column]->drawContents(&painter);
      painter.restore();
    }
    painter.restore();
  }

  qreal Height(const Block& block) const {
    if (const auto* row = std::get_if<Row>(&block)) {
      return row->height;
    }
    return std::get<Paragraph>(block).text->size().height();
  }

  qreal SpaceBefore(std::size_t index) const {
    if (const auto* paragraph = std::get_if<Paragraph>(&blocks_[index])) {
      return paragraph->spaceBefore;
    }
    for (const auto& [rowIndex, space] : rowSpaces_) {
      if (rowIndex == index) {
        return space;
      }
    }
    return 0;
  }

  QPaintDevice& device_;
  QSizeF area_;
  std::vector<qreal> columnLefts_;
  std::vector<qreal> columnWidths_;
  Row header_{{}, 0};
  std::vector<Block> blocks_;
  std::vector<std::pair<std::size_t, qreal>> rowSpaces_;
  std::vector<Placement> placements_;
};

constexpr TextStyle Plain{};
constexpr TextStyle Bold{BodyPoints, Weight::Bold, Qt::AlignLeft};
constexpr TextStyle Small{SmallPoints, Weight::Plain, Qt::AlignLeft};

void SellerBlock(Flow& flow, const OfferFigures& figures) {
  for (std::size_t line = 0; line < figures.sellerLines.size(); ++line) {
    flow.Add(Q(figures.sellerLines[line]), line == 0 ? Bold : Plain);
  }
}

void ItemsTable(Flow& flow, const OfferFigures& figures) {
  constexpr Qt::Alignment Left = Qt::AlignLeft;
  constexpr Qt::Alignment Right = Qt::AlignRight;
  const OfferColumns& columns = figures.columns;
  flow.SetHeader({Q(columns.number), Q(columns.name), Q(columns.quantity), Q(columns.unit), Q(columns.price),
                  Q(columns.sum)},
                 {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter,
                  Qt::AlignHCenter});
  for (const OfferRow& row : figures.rows) {
    flow.AddRow({QString::number(row.number), Q(row.summary), Q(row.quantity), Q(row.unit), Q(row.priceText),
                 Q(row.sumText)},
                {Right, Left, Right, Left, Right, Right}, row.number == 1 ? 3 : 0);
  }
}

void BuildDocument(Flow& flow, const Offer& offer, const OfferFigures& figures) {
  SellerBlock(flow, figures);
  flow.Add(Q(figures.title),
           {TitlePoints, Weight::Bold, Qt::AlignHCenter}, 6);
  for (std::size_t line = 0; line < figures.buyerLines.size(); ++line) {
    flow.Add(Q(figures.buyerLines[line]), Plain, line == 0 ? 3 : 0);
  }

  ItemsTable(flow, figures);

  bool firstTotal = true;
  for (const TotalLine& line : figures.totalLines) {
    const QString text = line.amount.empty() ? Q(line.caption) : Q(line.caption) + QStringLiteral(": ") + Q(line.amount);
    flow.Add(text, {BodyPoints, Weight::Bold, Qt::AlignRight}, firstTotal ? 2 : 0);
    firstTotal = false;
  }
  flow.Add(Q(figures.amountInWords), {BodyPoints, Weight::Plain, Qt::AlignLeft});
  flow.Add(Q(figures.weightLine), {BodyPoints, Weight::Plain, Qt::AlignRight});
  flow.Add(Q(texts::OfferValidUntil) + Q(DottedDate(figures.validUntil)), Bold, 4);

  if (!figures.descriptions.empty()) {
    flow.Add(Q(texts::OfferDescriptions), Bold, 4);
    for (const OfferDescription& description : figures.descriptions) {
      flow.AddLines(description.caption + "\r\n" + description.text, Small, 2);
    }
  }
  if (!figures.notice.empty()) {
    flow.Add(Q(figures.notice), Plain, 4);
  }
  const ShopDetails& shop = offer.settings.shop;
  QStringList contacts;
  if (!shop.email.empty()) {
    contacts << Q(texts::OfferEmail) + Q(shop.email);
  }
  if (!shop.site.empty()) {
    contacts << Q(texts::OfferSite) + Q(shop.site);
  }
  if (!contacts.isEmpty()) {
    flow.Add(Q(texts::OfferContacts) + contacts.join(QStringLiteral(", ")), Plain, 2);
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

QString QPath(const std::filesystem::path& path) { return Q(PathText(path)); }

}  // namespace

std::string RenderOfferPdf(const Offer& offer, const OfferFigures& figures) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(Resolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, PageMarginsMm,
                                     QPageLayout::Millimeter));
    writer.setTitle(Q(texts::OfferTitleStart) + Q(offer.number));
    writer.setCreator(QStringLiteral("markcalc"));

    const QRectF paintArea = writer.pageLayout().paintRectPixels(Resolution);
    const qreal footer = Dots(FooterHeightMm);
    const QSizeF textArea(paintArea.width(), paintArea.height() - footer);
    Flow flow(writer, textArea);
    BuildDocument(flow, offer, figures);
    const int pages = flow.Place();

    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
      if (page > 0) {
        writer.newPage();
      }
      flow.Draw(painter, page);
      if (pages > 1) {
        painter.setFont(DocumentFont(SmallPoints));
        painter.drawText(QRectF(0, textArea.height(), textArea.width(), footer), Qt::AlignRight | Qt::AlignBottom,
                         Q(offer.number) + QStringLiteral(" · %1/%2").arg(page + 1).arg(pages));
      }
    }
    painter.end();
  }
  return bytes.toStdString();
}

std::string RenderOfferPdf(const Offer& offer) {
  auto figures = Figure(offer);
  if (const auto* error = std::get_if<std::string>(&figures)) {
    throw OfferError(*error);
  }
  return RenderOfferPdf(offer, std::get<OfferFigures>(figures));
}

namespace {

// Qt's notes about the session (no runtime folder, for one) mean nothing to
// a user of the command line; its critical messages still come through.
void OnlyCriticalMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

struct GuiForDocuments::Session {
  Session() : application(argc, argv) {}
  ~Session() { qInstallMessageHandler(previousHandler); }

  int argc = 1;
  char name[9] = "markcalc";
  char* argv[2] = {name, nullptr};
  QtMessageHandler previousHandler = qInstallMessageHandler(OnlyCriticalMessages);
  QGuiApplication application;
};

GuiForDocuments::GuiForDocuments() {
  if (QCoreApplication::instance() != nullptr) {
    return;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  session_ = std::make_unique<Session>();
}

GuiForDocuments::~GuiForDocuments() = default;

std::string WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, bool replace) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const auto failure = [&path](const std::string& reason) { return PathText(path) + ": " + reason; };
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return failure(error ? error.message() : SystemReason(ENOTDIR));
  }
  if (std::filesystem::is_directory(path, error)) {
    return failure(SystemReason(EISDIR));
  }
  // A hidden name in the same folder, so that the rename stays on one file system.
  QTemporaryFile temporary(QPath(folder / ".markcalc-XXXXXX.part"));
  if (!temporary.open()) {
    return failure(temporary.errorString().toStdString());
  }
#ifndef _WIN32
  // A temporary file is private to its owner; the document gets the
  // permissions any new file of the user gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(temporary.handle(), static_cast<mode_t>(0666) & ~mask) != 0) {
    return failure(SystemReason(errno));
  }
#endif
  const qint64 written = temporary.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (written != static_cast<qint64>(bytes.size()) || !temporary.flush()) {
    return failure(temporary.errorString().toStdString());
  }
#ifndef _WIN32
  if (::fsync(temporary.handle()) != 0) {
    return failure(SystemReason(errno));
  }
#endif
  temporary.close();
  const std::filesystem::path writtenPath = std::filesystem::path(temporary.fileName().toStdU16String());
  if (replace) {
    std::filesystem::rename(writtenPath, path, error);
    if (error) {
      return failure(error.message());
    }
  } else if (!QFile::rename(temporary.fileName(), QPath(path))) {
    // QFile::rename never replaces a file.
    return failure(std::filesystem::exists(path, error) ? SystemReason(EEXIST) : SystemReason(EACCES));
  }
  // The temporary's name is gone now; its removal at the end finds nothing.
  return {};
}

std::variant<SavedOffer, std::string> SaveOfferInFolder(Offer offer, const std::filesystem::path& folder,
                                                        const Minute& made) {
  auto figured = Figure(offer);
  if (const auto* error = std::get_if<std::string>(&figured)) {
    return *error;
  }
  constexpr int MostCopiesPerMinute = 1000;
  std::string lastError;
  for (int copy = 1; copy <= MostCopiesPerMinute; ++copy) {
    offer.number = OfferNumber(offer.settings.terms.numberPrefix, made, copy);
    const std::filesystem::path path = folder / FileNameOf(offer.number);
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
      continue;
    }
    // The title carries the number: figured again for each.
    lastError = WriteWholeFile(path, RenderOfferPdf(offer), false);
    if (lastError.empty()) {
      return SavedOffer{path, offer.number};
    }
    // Someone else took the name between the look and the rename: the next copy.
    if (!std::filesystem::exists(path, ignored)) {
      return lastError;
    }
  }
  return lastError.empty() ? PathText(folder) + ": " + SystemReason(EEXIST) : lastError;
}

}  // namespace markcalc::offer
