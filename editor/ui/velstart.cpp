#include "editor/ui/velstart.h"

#include <QApplication>
#include <QIcon>
#include <csignal>

#include "editor/ui/velcryp.h"
#include "editor/ui/velinfo.h"
#include "editor/ui/vellang.h"
#include "editor/ui/velmain.h"
#include "editor/ui/veltune.h"

void SetUpVelApplication() {
  // Past a file-size limit (ulimit -f) a write is to fail with EFBIG, which a
  // save reports and survives, instead of killing the program and the
  // unsaved text with it.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication::setApplicationName(QStringLiteral("Quorvan"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/mainicon.png")));
}

void CreateVelForms(const std::function<void(QWidget*)>& Created) {
  const auto created = [&](QWidget* w) {
    if (Created) Created(w);
  };
  Velmor = new TVelmor;
  created(Velmor);
  Info = new TInfo(Velmor);
  Info->show();
  QCoreApplication::processEvents();
  created(Info);
  Tunes = new TTunes(Velmor);
  created(Tunes);
  VelCrypt = new TVelCrypt(Velmor);
  VelCrypt->GetDocument = [memo = Velmor->RichMemo1] { return memo->Bytes(); };
  VelCrypt->PutDocument = [memo = Velmor->RichMemo1](std::string&& bytes) {
    memo->SetBytes(bytes);
  };
  created(VelCrypt);
  // Last: it sets texts of the windows before it.
  Lang = new TLang(Velmor, Velmor);
  created(Lang);
  Info->hide();
}

void DestroyVelForms() {
  delete Velmor;
  Velmor = nullptr;
  Info = nullptr;
  Tunes = nullptr;
  VelCrypt = nullptr;
  Lang = nullptr;
}
