// The Export action of the main window. Its sales file and master workbook are not part of this build
// yet, so the action says so instead of pretending to work.

#include "app/AppErrors.h"
#include "app/MainWindow.h"

namespace plova::app {

void TfrmExport_BRAXOLD_PLOVA::btnExportClick() {
    throw appError(QStringLiteral("Export is not available in this build"));
}

}  // namespace plova::app
