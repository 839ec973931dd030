// The main window's database connection: the connection and query components, the Connect and Disconnect
// buttons, the inputs copied onto the connection at each attempt, and the button states that follow the
// connection and the queries.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "app/AppErrors.h"
#include "app/DatasetTableModel.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/RadioGroup.h"
#include "app/SqlTemplates.h"
#include "app/db/SqlConnection.h"
#include "app/db/SqlQuery.h"
#include "runtime/Color.h"
#include "runtime/Exceptions.h"
#include "runtime/Numbers.h"

namespace plova::app {

namespace {

QColor toQColor(rt::TColor color) {
    const rt::TColor rgb = rt::ColorToRGB(color);
    return QColor(rt::GetRValue(rgb), rt::GetGValue(rgb), rt::GetBValue(rgb));
}

}  // namespace

void TfrmExport_BRAXOLD_PLOVA::createDataComponents() {
    FConnection = std::make_unique<db::SqlConnection>();
    FConnection->beforeConnect = [this] { FConnectionBeforeConnect(); };
    FConnection->afterConnect = [this] { FConnectionAfterConnect(); };
    FConnection->afterDisconnect = [this] { FConnectionAfterDisconnect(); };

    tblexport = std::make_unique<db::SqlQuery>(FConnection.get());
    tblmaster = std::make_unique<db::SqlQuery>(FConnection.get());
    dsexport = new DatasetTableModel(this);
    dsexport->setObjectName(QStringLiteral("dsexport"));
    dsexport->setDataset(tblexport.get());
    gridExport->setModel(dsexport);
    // The grid follows the sales query: it is read again whenever the query opens or closes.
    tblexport->afterOpen = [this] {
        dsexport->refresh();
        tblexportAfterOpen();
    };
    tblexport->afterClose = [this] {
        dsexport->refresh();
        tblexportAfterClose();
    };
    tblmaster->afterOpen = [this] { tblexportAfterOpen(); };
    tblmaster->afterClose = [this] { tblexportAfterClose(); };

    sql_penjualan_detail = salesTemplateLines();
    sql_produk = productListTemplateLines();
    sql_masterproduk = masterTemplateLines();
}

void TfrmExport_BRAXOLD_PLOVA::focusGroup(TRadioGroup* group) {
    // A window that can't take the focus just doesn't; that is no error.
    if (group->count() > 0)
        group->button(0)->setFocus(Qt::OtherFocusReason);
    else
        group->setFocus(Qt::OtherFocusReason);
}

void TfrmExport_BRAXOLD_PLOVA::btnConnectClick() {
    // Closing comes first and outside the report below: an error there goes to the default display.
    FConnection->disconnect();
    try {
        FConnection->connect();
    } catch (const rt::EAbort&) {
        // The silent cancellation shows nothing here either.
    } catch (const rt::Exception& error) {
        // The message alone, in a plain box: no icon and no full stop added.
        showMessageBox(this, MessageKind::Plain, applicationTitle(), errorText(error));
    }
}

void TfrmExport_BRAXOLD_PLOVA::btnDisconnectClick() { FConnection->disconnect(); }

void TfrmExport_BRAXOLD_PLOVA::FConnectionBeforeConnect() {
    if (lblauth->itemIndex() < 0) {
        focusGroup(lblauth);
        throw appError(QStringLiteral("Pilih tipe koneksi SQLServernya"));
    }
    FConnection->setDatabase(lbldb->text());
    FConnection->setUsername(lbluser->text());
    FConnection->setPassword(lblpassw->text());
    FConnection->setPort(rt::StrToInt(lblport->text().toStdU16String()));
    FConnection->setServer(lblserver->text());
    QStringList& options = FConnection->specificOptions();
    options.clear();
    // No selection (an index outside the list restored from the settings) names no provider.
    options << QStringLiteral("SQL Server.Provider=") + lblprovider->currentText();
    options << (lblauth->itemIndex() == 0 ? QStringLiteral("SQL Server.Authentication=auWindows")
                                          : QStringLiteral("SQL Server.Authentication=auServer"));
}

void TfrmExport_BRAXOLD_PLOVA::FConnectionAfterConnect() {
    btnConnect->setEnabled(false);
    btnDisconnect->setEnabled(true);
    btnPreview->setEnabled(true);
    btnExport->setEnabled(false);
}

void TfrmExport_BRAXOLD_PLOVA::FConnectionAfterDisconnect() {
    // While the window closes, the connection going with it touches no control.
    if (FClosing)
        return;
    btnConnect->setEnabled(true);
    btnDisconnect->setEnabled(false);
    btnPreview->setEnabled(false);
    btnExport->setEnabled(false);
}

void TfrmExport_BRAXOLD_PLOVA::lbldirectClick() {
    lbldll->clear();
    QPalette palette = lbldll->palette();
    if (lbldirect->isChecked()) {
        lbldll->setEnabled(false);
        palette.setColor(QPalette::Base, toQColor(rt::clInactiveCaption));
    } else {
        lbldll->setEnabled(true);
        palette.setColor(QPalette::Base, toQColor(rt::clWindow));
    }
    lbldll->setPalette(palette);
    FConnection->disconnect();
}

}  // namespace plova::app
