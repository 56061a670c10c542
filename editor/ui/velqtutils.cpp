/*
 * Implements the velutils printer and list-view interfaces on Qt. TQtPrinter draws through one
 * QPainter opened on the QPrinter it was given, and TTreeListView fills a QTreeWidget with rows
 * whose columns sort without regard to case. A print job runs BeginDoc, then TextOut and NewPage
 * calls, then EndDoc, and the destructor ends a painter still left active. Between BeginUpdate and
 * EndUpdate the tree does not repaint.
 */
#include "editor/ui/velqtutils.h"

#include <QPrinter>
#include <QTreeWidget>
#include <stdexcept>

TQtPrinter::TQtPrinter(QPrinter& printer) : FPrinter(printer) {
  FPrinter.setResolution(Resolution);
}

TQtPrinter::~TQtPrinter() {
  if (FPainter.isActive()) FPainter.end();
}

void TQtPrinter::SetTitle(const std::string& Title) {
  FPrinter.setDocName(QString::fromStdString(Title));
}

void TQtPrinter::BeginDoc() {
  // QPainter::begin resets the painter's state, so the font stored by an earlier SetFont is
  // applied again here.
  if (!FPainter.begin(&FPrinter)) throw std::runtime_error("The printer could not start the job");
  FPainter.setFont(FFont);
}

void TQtPrinter::EndDoc() {
  if (FPainter.isActive()) FPainter.end();
}

void TQtPrinter::NewPage() {
  if (!FPrinter.newPage()) throw std::runtime_error("The printer could not start a new page");
}

int TQtPrinter::PageHeight() const { return FPrinter.height(); }

bool TQtPrinter::Aborted() const { return FPrinter.printerState() == QPrinter::Aborted; }

void TQtPrinter::SetFont(const velutils::TPrintFont& Font) {
  FFont.fromString(QString::fromStdString(Font.Description));
  if (FPainter.isActive()) FPainter.setFont(FFont);
}

int TQtPrinter::FontPixelsPerInch() const { return FPrinter.logicalDpiY(); }

void TQtPrinter::TextOut(int X, int Y, const std::string& Text) {
  // Y is the top of the text line, but drawText takes the baseline, so the ascent is added: Y 300
  // with an ascent of 20 puts the baseline at 320.
  FPainter.drawText(QPointF(X, Y + FPainter.fontMetrics().ascent()), QString::fromStdString(Text));
}

velutils::TPrintFont TQtPrinter::FontOf(const QFont& font) {
  return {font.toString().toStdString()};
}

// ---------------------------------------------------------------------------

namespace {

// Sorts a column's text without regard to case, as a file list reads best.
class TListItem final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    // An item not yet in a tree compares by its first column.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
  }
};

}  // namespace

TTreeListView::TTreeListView(QTreeWidget* view, QList<QIcon> images)
    : FView(view), FImages(std::move(images)) {
  // Add writes columns 0 to 3, so the view is given at least four.
  if (FView->columnCount() < 4) FView->setColumnCount(4);
}

void TTreeListView::BeginUpdate() { FView->setUpdatesEnabled(false); }

void TTreeListView::Clear() { FView->clear(); }

void TTreeListView::Add(const velutils::TListEntry& Entry) {
  auto* item = new TListItem(FView);
  item->setText(0, QString::fromStdString(Entry.Caption));
  for (int i = 0; i < 3; ++i)
    item->setText(i + 1, QString::fromStdString(Entry.SubItems[static_cast<std::size_t>(i)]));
  item->setData(0, Qt::UserRole, Entry.ImageIndex);
  // An index outside FImages, such as -1, leaves the row without an icon, though the index is
  // still kept in the UserRole data.
  if (Entry.ImageIndex >= 0 && Entry.ImageIndex < FImages.size())
    item->setIcon(0, FImages[Entry.ImageIndex]);
}

void TTreeListView::Sort(int Column) { FView->sortItems(Column, Qt::AscendingOrder); }

void TTreeListView::EndUpdate() { FView->setUpdatesEnabled(true); }
