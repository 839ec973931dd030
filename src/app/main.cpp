#include <QApplication>

#include "app/MainWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Plova Exporter - BRAXOLD To PLOVA");
  plova::app::TfrmExport_BRAXOLD_PLOVA window;
  window.show();
  return app.exec();
}
