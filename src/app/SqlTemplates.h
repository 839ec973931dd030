#pragma once
// The SQL templates of the main window and the plain text substitution that turns them into queries.
//
// The templates are held as line lists, exactly as the server is to read them (tabs and blanks at line
// ends included); a query's text is its lines joined by CR LF. A query is made from a template by
// replacing fixed placeholder texts: the two dates of the invoice range and the two optional filter lines,
// which stay server comments while no filter is given.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace plova::app {

/// The sales query: one row per invoice line, shaped into the columns of the sales file.
const QStringList& salesTemplateLines();
/// The product codes of the selected invoices (the subquery of the master query).
const QStringList& productListTemplateLines();
/// The product master.
const QStringList& masterTemplateLines();

/// The lines joined by CR LF, as the query sends them.
QString joinSqlLines(const QStringList& lines);

/// Placeholders of the sales and product-list templates.
inline constexpr const char16_t* kStartDatePlaceholder = u"2017-01-01";
inline constexpr const char16_t* kEndDatePlaceholder = u"2017-01-31";
inline constexpr const char16_t* kInvoicePlaceholder = u"-- AND h.invh_invoice_no LIKE INVXXX";
inline constexpr const char16_t* kSalesmanPlaceholder = u"-- AND h.invh_spgm_id=SLSXXX";
/// The stock-type line of the master template.
inline constexpr const char16_t* kStockTypePlaceholder = u"'Y' as jasa,";

/// @p text as a quoted SQL string literal: enclosed in single quotes, every single quote inside doubled,
/// so that no input can end the literal.
QString sqlQuoted(const QString& text);

/// Replaces every occurrence of each placeholder (letter case ignored) by its value in one pass from left
/// to right. Inserted values are never searched again, so a value holding a placeholder's text (a start
/// date equal to the end date's placeholder, a filter typed as another filter's placeholder) stays as it
/// is. Where two placeholders start at the same place, the earlier one in @p replacements wins.
QString replacePlaceholders(const QString& text, const std::vector<std::pair<QString, QString>>& replacements);

/// What the operator selected for the sales query: the invoice date range and the two filters.
struct SalesSelection {
    QString startDate;  ///< year-month-day, as "2017-01-01"
    QString endDate;    ///< year-month-day
    QString invoiceNo;  ///< kept invoices end with this text; empty: no filter
    QString salesman;   ///< the salesman's code, matched exactly; empty: no filter
};

/// @p text with the dates and filters of @p selection in place of the placeholders: the dates replace
/// their placeholders inside the quotes of the template; a given invoice filter replaces its line by
/// "AND h.invh_invoice_no LIKE '%<text>'" and a salesman filter by "AND h.invh_spgm_id='<text>'" (quoted
/// by sqlQuoted); a filter not given leaves its comment line.
QString applySalesSelection(const QString& text, const SalesSelection& selection);

}  // namespace plova::app
