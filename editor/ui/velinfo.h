#pragma once
// The about box (also the splash window of start-up) and the program's
// start-up: the windows created once, in the order each relies on.
#include <QDialog>
#include <functional>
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
};

extern TInfo* Info;

// Creates the windows: main window, about box (shown at once as the splash
// window), settings window, encryption dialog, language window (which applies
// the chosen language to them all); then hides the about box.
// Created is told of each window right after its creation.
void CreateVelForms(const std::function<void(QWidget*)>& Created = {});
// Destroys the windows again (the main window owns the others).
void DestroyVelForms();
