#pragma once
// The Qt side of velutils: the printer on QPrinter and the list view on
// QTreeWidget.
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPainter>

#include "editor/core/velutils.h"

class QPrinter;
class QTreeWidget;

class TQtPrinter final : public velutils::TPrinter {
 public:
  // Printer pixels per inch. Lines stand a fixed 30 pixels apart; at this
  // resolution that suits text of ten to twelve points.
  static constexpr int Resolution = 144;

  explicit TQtPrinter(QPrinter& printer);
  ~TQtPrinter() override;

  void SetTitle(const std::string& Title) override;
  void BeginDoc() override;
  void EndDoc() override;
  void NewPage() override;
  int PageHeight() const override;
  bool Aborted() const override;
  void SetFont(const velutils::TPrintFont& Font) override;
  int FontPixelsPerInch() const override;
  void TextOut(int X, int Y, const std::string& Text) override;

  static velutils::TPrintFont FontOf(const QFont& font);

 private:
  QPrinter& FPrinter;
  QPainter FPainter;
  QFont FFont;
};

// Rows of a QTreeWidget with four columns; an image index picks one of Images.
class TTreeListView final : public velutils::TListView {
 public:
  explicit TTreeListView(QTreeWidget* view, QList<QIcon> images = {});

  void BeginUpdate() override;
  void Clear() override;
  void Add(const velutils::TListEntry& Entry) override;
  void Sort(int Column) override;
  void EndUpdate() override;

 private:
  QTreeWidget* FView;
  QList<QIcon> FImages;
};
