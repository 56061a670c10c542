// The editor's program entry.
#include <QApplication>
#include <QIcon>

#include "editor/ui/velmain.h"
#include "editor/ui/velstart.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvan"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quorvan"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/mainicon.png")));
  CreateVelForms();
  Velmor->ShowAtStart();
  const int result = QApplication::exec();
  DestroyVelForms();
  return result;
}
