// The SQL templates of the main window, line by line. Tabs and blanks at line ends are part of the text
// and reach the server as they are.

#include "app/SqlTemplates.h"

namespace plova::app {
QString joinSqlLines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

QString sqlQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString replacePlaceholders(const QString& text, const std::vector<std::pair<QString, QString>>& replacements) {
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const std::pair<QString, QString>* hit = nullptr;
        for (const auto& r : replacements) {
            if (!r.first.isEmpty() &&
                QStringView(text).sliced(pos).startsWith(r.first, Qt::CaseInsensitive)) {
                hit = &r;
                break;
            }
        }
        if (hit) {
            out += hit->second;
            pos += hit->first.size();
        } else {
            out += text[pos];
            ++pos;
        }
    }
    return out;
}

QString applySalesSelection(const QString& text, const SalesSelection& selection) {
    std::vector<std::pair<QString, QString>> replacements{
        {QString::fromUtf16(kStartDatePlaceholder), selection.startDate},
        {QString::fromUtf16(kEndDatePlaceholder), selection.endDate},
    };
    // The filter texts are used as typed, blanks included: a box holding only blanks is still a filter.
    if (!selection.invoiceNo.isEmpty())
        replacements.emplace_back(QString::fromUtf16(kInvoicePlaceholder),
                                  QStringLiteral("AND h.invh_invoice_no LIKE ") +
                                      sqlQuoted(QLatin1Char('%') + selection.invoiceNo));
    if (!selection.salesman.isEmpty())
        replacements.emplace_back(QString::fromUtf16(kSalesmanPlaceholder),
                                  QStringLiteral("AND h.invh_spgm_id=") + sqlQuoted(selection.salesman));
    return replacePlaceholders(text, replacements);
}

const QStringList& salesTemplateLines() {
    static const QStringList lines = {
        QStringLiteral("SELECT"),
        QStringLiteral("(select TOP 1 br_branch_ud1 from GS_BRANCH) as DistID,"),
        QStringLiteral("(select TOP 1 br_branch_desc from GS_BRANCH) as DistName,"),
        QStringLiteral("case sit.sit_invoice_type_description "),
        QStringLiteral("when 'INVOICE' then 'F'"),
        QStringLiteral("when 'RETUR' then 'R'"),
        QStringLiteral("else 'ERROR'"),
        QStringLiteral("end as Tipe,"),
        QStringLiteral("(select TOP 1 br_branch_ud1 from GS_BRANCH) + '-' + h.invh_spgm_id as Salesman,"),
        QStringLiteral("ms.sgm_spgm_name as SalesmanNama,\t"),
        QStringLiteral("h.invh_invoice_remark as Keterangan,"),
        QStringLiteral("h.invh_so_seq_no as NoOrder,"),
        QStringLiteral("h.invh_so_ref_no as NoPOOutlet,"),
        QStringLiteral("h.invh_invoice_no as INVNumber,"),
        QStringLiteral("convert(varchar(10), h.invh_invoice_date, 120) as INVDate,"),
        QStringLiteral("(select TOP 1 br_branch_ud1 from GS_BRANCH) + '-' + mo.cm_cust_code1 as Outlet,"),
        QStringLiteral("mo.cm_cust_name as OutletName,"),
        QStringLiteral("mo.cm_bill_adrress1 as\tOutletAddress,"),
        QStringLiteral("d.invd_invoice_line_index as Nomor,"),
        QStringLiteral("(select TOP 1 br_branch_ud1 from GS_BRANCH) + '-' + d.invd_prd_master_code as SKUCode,"),
        QStringLiteral("mp.prm_prd_desc as ProductName,"),
        QStringLiteral("d.invd_so_qty as QtyOrder,"),
        QStringLiteral("d.invd_invoice_qty as QtyDeliver,"),
        QStringLiteral("d.invd_invoice_qty as QtyInvoice,"),
        QStringLiteral("d.invd_unit_price*d.invd_uom_convert as HargaBesar,"),
        QStringLiteral("d.invd_unit_price*d.invd_uom_convert as HargaTengah,"),
        QStringLiteral("d.invd_unit_price as HargaKecil,"),
        QStringLiteral("d.invd_line_amt as Gross,"),
        QStringLiteral("d.invd_tot_disc_amt1 as Discount1,"),
        QStringLiteral("d.invd_tot_disc_amt2 as Discount2,"),
        QStringLiteral("0 as Discount3,"),
        QStringLiteral("d.invd_tot_tpr_amt + d.invd_tot_tpr_amt_princ as Promo,"),
        QStringLiteral("-- d.invd_line_amt - (d.invd_tot_disc_amt1 + d.invd_tot_disc_amt2 + d.invd_tot_tpr_amt + d.invd_tot_tpr_amt_princ) as nettcek,"),
        QStringLiteral("d.invd_taxable_amount as Nett,"),
        QStringLiteral("d.invd_tax_amount_dibayar as Tax,"),
        QStringLiteral("d.invd_taxable_amount + d.invd_tax_amount_dibayar as NettPPN,"),
        QStringLiteral(""),
        QStringLiteral("h.invh_total_line_amt as Gross_H,"),
        QStringLiteral("h.invh_tot_disc_amt1 as Discount1_H,"),
        QStringLiteral("0 as Discount2_H,"),
        QStringLiteral("0 as Discount3_H,"),
        QStringLiteral("h.invh_total_line_disc_amt + h.invh_other_disc_amt as Promo_H,"),
        QStringLiteral("h.invh_taxable_amt as Nett_H,"),
        QStringLiteral("h.invh_tax_amt_dibayar as Tax_H,"),
        QStringLiteral("h.invh_total_invoice_amount as NettPPN_H,"),
        QStringLiteral("'T' as\tis_promo,"),
        QStringLiteral("ABS(DATEDIFF(day, h.invh_invoice_due_date, h.invh_invoice_date)) as\tTopDay"),
        QStringLiteral("FROM"),
        QStringLiteral("SO_INVOICE_HEADER h"),
        QStringLiteral("LEFT OUTER JOIN SO_INVOICE_DETAIL d ON (h.invh_invoice_no=d.invd_invoice_no) AND (h.invh_so_seq_no=d.invd_so_seq_no) AND (h.invh_invoice_type=d.invd_invoice_type) AND (h.invh_invoice_date=d.invd_invoice_date)"),
        QStringLiteral("LEFT OUTER JOIN SO_CUST_MASTER mo ON (h.invh_cust_code1_bill = mo.cm_cust_code1) AND (h.invh_cust_code2_bill = mo.cm_cust_code2)"),
        QStringLiteral("LEFT OUTER JOIN SO_SPG_GIRL_MAN ms ON (h.invh_spgm_id = ms.sgm_spgm_id)"),
        QStringLiteral("LEFT OUTER JOIN SO_INVOICE_TYPE sit ON (invh_invoice_type = sit_invoice_type)"),
        QStringLiteral("LEFT OUTER JOIN IM_PRD_MASTER mp ON (d.invd_prd_master_code=mp.prm_prd_master_code)"),
        QStringLiteral(""),
        QStringLiteral("WHERE"),
        QStringLiteral("convert(varchar(10), h.invh_invoice_date, 120) >= '2017-01-01' and convert(varchar(10), h.invh_invoice_date, 120) <= '2017-01-31'"),
        QStringLiteral("AND h.invh_invoice_no is not null  "),
        QStringLiteral("AND h.invh_invoice_status <> 'C'  "),
        QStringLiteral("-- AND sit.sit_line_type = 'D' "),
        QStringLiteral("-- AND h.invh_so_seq_no='S740005136'"),
        QStringLiteral("-- AND h.invh_spgm_id=SLSXXX"),
        QStringLiteral("-- AND h.invh_invoice_no LIKE INVXXX"),
        QStringLiteral(""),
    };
    return lines;
}

const QStringList& productListTemplateLines() {
    static const QStringList lines = {
        QStringLiteral("SELECT"),
        QStringLiteral("d.invd_prd_master_code as SKUCode"),
        QStringLiteral("FROM"),
        QStringLiteral("SO_INVOICE_HEADER h"),
        QStringLiteral("LEFT OUTER JOIN SO_INVOICE_DETAIL d ON (h.invh_invoice_no=d.invd_invoice_no) AND (h.invh_so_seq_no=d.invd_so_seq_no) AND (h.invh_invoice_type=d.invd_invoice_type) AND (h.invh_invoice_date=d.invd_invoice_date)"),
        QStringLiteral("LEFT OUTER JOIN SO_CUST_MASTER mo ON (h.invh_cust_code1_bill = mo.cm_cust_code1) AND (h.invh_cust_code2_bill = mo.cm_cust_code2)"),
        QStringLiteral("LEFT OUTER JOIN SO_SPG_GIRL_MAN ms ON (h.invh_spgm_id = ms.sgm_spgm_id)"),
        QStringLiteral("LEFT OUTER JOIN SO_INVOICE_TYPE sit ON (invh_invoice_type = sit_invoice_type)"),
        QStringLiteral("LEFT OUTER JOIN IM_PRD_MASTER mp ON (d.invd_prd_master_code=mp.prm_prd_master_code)"),
        QStringLiteral(""),
        QStringLiteral("WHERE"),
        QStringLiteral("convert(varchar(10), h.invh_invoice_date, 120) >= '2017-01-01' and convert(varchar(10), h.invh_invoice_date, 120) <= '2017-01-31'"),
        QStringLiteral("AND h.invh_invoice_no is not null  "),
        QStringLiteral("AND h.invh_invoice_status <> 'C'  "),
        QStringLiteral("-- AND sit.sit_line_type = 'D' "),
        QStringLiteral("-- AND h.invh_so_seq_no='S740005136'"),
        QStringLiteral("-- AND h.invh_spgm_id=SLSXXX"),
        QStringLiteral("-- AND h.invh_invoice_no LIKE INVXXX"),
        QStringLiteral(""),
        QStringLiteral("GROUP BY d.invd_prd_master_code"),
    };
    return lines;
}

const QStringList& masterTemplateLines() {
    static const QStringList lines = {
        QStringLiteral("select"),
        QStringLiteral("mp.prm_prd_master_code as kd_produk,"),
        QStringLiteral("mp.prm_prd_desc as nm_produk, "),
        QStringLiteral("1 as aktif,"),
        QStringLiteral("CASE"),
        QStringLiteral("    WHEN mp.prm_vendor_id1 is null or mp.prm_vendor_id1 = '' THEN '100000'"),
        QStringLiteral("    ELSE mp.prm_vendor_id1"),
        QStringLiteral("END as kd_supplier,"),
        QStringLiteral(""),
        QStringLiteral("CASE"),
        QStringLiteral("    WHEN mp.prm_pline is null THEN 0"),
        QStringLiteral("    ELSE mp.prm_pline"),
        QStringLiteral("END as kd_pline,"),
        QStringLiteral(""),
        QStringLiteral("CASE"),
        QStringLiteral("    WHEN mp.prm_prd_group_code is null or mp.prm_prd_group_code = '' THEN '0'"),
        QStringLiteral("    ELSE mp.prm_prd_group_code"),
        QStringLiteral("END as kd_brand,"),
        QStringLiteral(""),
        QStringLiteral("CASE"),
        QStringLiteral("    WHEN mp.prm_prd_sgroup_code is null or mp.prm_prd_sgroup_code = '' THEN '0'"),
        QStringLiteral("    ELSE mp.prm_prd_sgroup_code"),
        QStringLiteral("END as kd_subbrand1,"),
        QStringLiteral(""),
        QStringLiteral("0 as kd_subbrand2,"),
        QStringLiteral("0 as kd_flavor,"),
        QStringLiteral("0 as kd_kategori,"),
        QStringLiteral("0 as kd_packtype,"),
        QStringLiteral("0 as kd_packsize,"),
        QStringLiteral("0 as rppqty,"),
        QStringLiteral("0 as rpprp,"),
        QStringLiteral("mp.prm_report_name1 as nm_lap1,"),
        QStringLiteral("mp.prm_report_name2 as nm_lap2,"),
        QStringLiteral("mp.prm_report_name3 as nm_lap3,"),
        QStringLiteral("'0' as ProdukBr,"),
        QStringLiteral("'Ak' as kd_status,"),
        QStringLiteral("0 as berat,"),
        QStringLiteral("0 as pknawalpemsrn,"),
        QStringLiteral(""),
        QStringLiteral("CASE"),
        QStringLiteral("    WHEN mp.prm_no_of_item is null THEN 0"),
        QStringLiteral("    ELSE mp.prm_no_of_item"),
        QStringLiteral("END as nourut,"),
        QStringLiteral(""),
        QStringLiteral("1 as minBPitem,"),
        QStringLiteral("mp.prm_um_purc as satuan_bsr,"),
        QStringLiteral("mp.prm_um_sales as satuan_tgh,"),
        QStringLiteral("mp.prm_um as satuan_kcl,"),
        QStringLiteral(""),
        QStringLiteral("mp.prm_conversion_purc as konversi_bsr,"),
        QStringLiteral("mp.prm_conversion_sales as konversi_tgh,"),
        QStringLiteral(""),
        QStringLiteral("coalesce(hrg.opl_het,0)*mp.prm_conversion_purc as hrgDistr,"),
        QStringLiteral("coalesce(hrg.opl_het,0)*mp.prm_conversion_purc as hrgTkBesar,"),
        QStringLiteral("coalesce(hrg.opl_het,0)*mp.prm_conversion_sales as hrgTkTgh,"),
        QStringLiteral("coalesce(hrg.opl_het,0) as hrgTkKcl,"),
        QStringLiteral("0 as hpp,"),
        QStringLiteral("1 as batch,"),
        QStringLiteral("1 as pakepenjthn,"),
        QStringLiteral("0 as stkmin,"),
        QStringLiteral("0 as safetyStock,"),
        QStringLiteral("0 as ppnbmhrgdistr,"),
        QStringLiteral("0 as ppnbmhrgtk,"),
        QStringLiteral("0 as RumusanPO,"),
        QStringLiteral("0 as margin,"),
        QStringLiteral("convert(varchar(10), GETDATE(), 120) as tglHrg,"),
        QStringLiteral("0 as rppqty2,"),
        QStringLiteral("0 as rpprp2,"),
        QStringLiteral("0 as hrgDistrCUR,"),
        QStringLiteral("0 as hrgTkBesarCUR,"),
        QStringLiteral("0 as hrgTkTghCUR,"),
        QStringLiteral("0 as hrgTkKclCUR,"),
        QStringLiteral("0 as opn,"),
        QStringLiteral("'' as kd_barcode,"),
        QStringLiteral("0 as kd_userdef1,"),
        QStringLiteral("0 as kd_userdef2,"),
        QStringLiteral("10 as ppnx,"),
        QStringLiteral("'Y' as jasa,"),
        QStringLiteral("0 as swc,"),
        QStringLiteral("0 as panjang,"),
        QStringLiteral("0 as lebar,"),
        QStringLiteral("0 as tinggi,"),
        QStringLiteral("0 as volume,"),
        QStringLiteral("0 as volumeml,"),
        QStringLiteral("0 as kd_principal,"),
        QStringLiteral("0 as kd_produksupplier,"),
        QStringLiteral("0 as beli1,"),
        QStringLiteral("0 as hrgbeli1,"),
        QStringLiteral("0 as beli2,"),
        QStringLiteral("0 as hrgbeli2,"),
        QStringLiteral("0 as beli3,"),
        QStringLiteral("0 as hrgbeli3,"),
        QStringLiteral("0 as beli4,"),
        QStringLiteral("0 as hrgbeli4,"),
        QStringLiteral("0 as beli5,"),
        QStringLiteral("0 as hrgbeli5,"),
        QStringLiteral("0 as hrgDistrgross,"),
        QStringLiteral("0 as kd_migrasi,"),
        QStringLiteral("0 as isi_migrasi,"),
        QStringLiteral("0 as kat_migrasi,"),
        QStringLiteral("0 as gol_migrasi,"),
        QStringLiteral("0 as sgol1_migrasi,"),
        QStringLiteral("0 as sgol2_migrasi,"),
        QStringLiteral("0 as minpoin,"),
        QStringLiteral("0 as minimalCharge,"),
        QStringLiteral("0 as persenCharge"),
        QStringLiteral(""),
        QStringLiteral("from"),
        QStringLiteral("IM_PRD_MASTER mp"),
        QStringLiteral("LEFT OUTER JOIN "),
        QStringLiteral("("),
        QStringLiteral(""),
        QStringLiteral("\tselect "),
        QStringLiteral("\topl_product_id, opl_grade, opl_het"),
        QStringLiteral("\tFrom "),
        QStringLiteral("\tOB_PRICE_LIST p"),
        QStringLiteral("\tINNER JOIN "),
        QStringLiteral("\t\t("),
        QStringLiteral("\t\tselect wh_loc_last_work_date               "),
        QStringLiteral("\t\tFrom "),
        QStringLiteral("\t\tIM_WH_LOC              "),
        QStringLiteral("\t\tINNER JOIN "),
        QStringLiteral("\t\t\t("),
        QStringLiteral("\t\t\tselect gh_function_code From GS_GEN_HARDCODED where gh_sys = 'H' and gh_function_name = 'MAINWHLOC'"),
        QStringLiteral("\t\t\t) W ON \tgh_function_code = wh_loc_id1 + '|' + wh_loc_id2"),
        QStringLiteral("\t\t) V ON wh_loc_last_work_date BETWEEN opl_validity_date_from AND opl_validity_date_to and opl_price_code in "),
        QStringLiteral("\t\t\t( "),
        QStringLiteral("\t\t\tselect  gh_function_code from GS_GEN_HARDCODED  where gh_sys = 'H' and gh_function_name = 'STD_PRICE_CODE' "),
        QStringLiteral("\t\t\t) "),
        QStringLiteral(") hrg on (hrg.opl_product_id = mp.prm_prd_master_code and hrg.opl_grade ='00')"),
    };
    return lines;
}

}  // namespace plova::app
