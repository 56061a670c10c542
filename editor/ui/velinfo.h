#pragma once
// The about box, also the splash window of start-up.
#include <QDialog>
#include <QPoint>
#include <optional>
#include <string>

class QLabel;

class TInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TInfo(QWidget* parent);
  ~TInfo() override;

  QLabel* Image1;
  QLabel *RxLabel1, *RxLabel2, *RxLabel3, *RxLabel4, *RxLabel5;

  // The home-page address that the link label shows and opens.
  static const std::string HomePage;

  void RxLabel3Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Where the user left the box over the main window; its showings as the
  // splash, before the main window is up, leave no place.
  std::optional<QPoint> FPlace;
};

extern TInfo* Info;
