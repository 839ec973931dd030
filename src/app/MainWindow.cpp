#include "app/MainWindow.h"

namespace plova::app {

TfrmExport_BRAXOLD_PLOVA::TfrmExport_BRAXOLD_PLOVA(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmExport_BRAXOLD_PLOVA");
  setWindowTitle("Export BRAXOLD PLOVA - RELEASE 21.04.2017");
  resize(928, 596);
}

}  // namespace plova::app
