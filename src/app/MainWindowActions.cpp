// The connection, preview and export actions of the main window. This build has no database layer yet,
// so each action says so instead of pretending to work.

#include "app/AppErrors.h"
#include "app/MainWindow.h"

namespace plova::app {

namespace {
[[noreturn]] void notAvailable(const QString& action) {
    throw appError(action + QStringLiteral(" is not available in this build"));
}
}  // namespace

void TfrmExport_BRAXOLD_PLOVA::btnConnectClick() { notAvailable(QStringLiteral("Connect")); }

void TfrmExport_BRAXOLD_PLOVA::btnDisconnectClick() { notAvailable(QStringLiteral("Disconnect")); }

void TfrmExport_BRAXOLD_PLOVA::btnPreviewClick() { notAvailable(QStringLiteral("Preview")); }

void TfrmExport_BRAXOLD_PLOVA::btnExportClick() { notAvailable(QStringLiteral("Export")); }

}  // namespace plova::app
