// The editor's program entry.
#include <QApplication>

#include "editor/ui/velmain.h"
#include "editor/ui/velstart.h"

// Creates the Qt application, sets it up and creates the forms before calling Velmor's
// ShowAtStart, then runs the event loop and destroys the forms while the application object still
// exists, returning the loop's exit code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpVelApplication();
  CreateVelForms();
  Velmor->ShowAtStart();
  const int result = QApplication::exec();
  DestroyVelForms();
  return result;
}
