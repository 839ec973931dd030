// The main window's Preview: the sales query built from its template, the chosen dates and the two
// filters, opened on the connection and shown in the grid.

#include <QDate>
#include <QDateEdit>
#include <QLineEdit>

#include "app/AppErrors.h"
#include "app/MainWindow.h"
#include "app/RadioGroup.h"
#include "app/SqlTemplates.h"
#include "app/db/SqlQuery.h"
#include "notices/Notices.h"
#include "runtime/DateTime.h"

namespace plova::app {

namespace {

// The date of @p box as year-month-day ("2017-01-31"): its text in the process-wide short date pattern,
// turned around by DateTextToYMD with the separator of the template's own dates.
QString yearMonthDay(const QDateEdit* box) {
    const QDate date = box->date();
    const rt::TDateTime value = rt::EncodeDate(date.year(), date.month(), date.day());
    return notices::DateTextToYMD(QString::fromStdU16String(rt::DateToStr(value)), QLatin1Char('-'));
}

}  // namespace

void TfrmExport_BRAXOLD_PLOVA::btnPreviewClick() {
    // The sales query doesn't use the stock type, but nothing runs without one.
    if (lblstok->itemIndex() < 0) {
        focusGroup(lblstok);
        throw appError(QStringLiteral("Pilih tipe stoknya"));
    }
    SalesSelection selection;
    selection.startDate = yearMonthDay(lbltgl1);
    selection.endDate = yearMonthDay(lbltgl2);
    selection.invoiceNo = lblnoinv->text();
    selection.salesman = lblsls->text();

    tblexport->close();
    tblexport->sql().clear();
    tblexport->sql() << sql_penjualan_detail;
    // One pass over the text for every placeholder: a start date that reads like the end date's
    // placeholder, or a filter typed as the other filter's placeholder, is never replaced again.
    tblexport->setSqlText(applySalesSelection(tblexport->sqlText(), selection));

    notices::CopySqlIfMarked(tblexport->sqlText());
    // A failure leaves the query closed and the grid empty; the message goes to the default display.
    tblexport->open();
    if (tblexport->isEmpty())
        notices::ShowNotice(QStringLiteral("Tidak ada data"));
}

}  // namespace plova::app
