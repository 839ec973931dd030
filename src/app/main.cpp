#include <QApplication>

#include "app/AppErrors.h"
#include "app/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(plova::app::applicationTitle());
    plova::app::TfrmExport_BRAXOLD_PLOVA frmExport_BRAXOLD_PLOVA;
    frmExport_BRAXOLD_PLOVA.show();
    return app.exec();
}
