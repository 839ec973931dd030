#include "app/DatasetTableModel.h"

#include <exception>

#include "runtime/Dataset.h"

namespace plova::app {

namespace {

// Puts the dataset's cursor back where it was when the model has read what it needed, so that showing
// the grid never moves the row that a writer walking the dataset is on.
class CursorKeeper {
public:
    /// @p rows: the bookmarks of the dataset's rows in order, as they will be when the keeper ends.
    CursorKeeper(rt::Dataset& dataset, const std::vector<long long>& rows)
        : m_dataset(dataset), m_rows(rows), m_eof(dataset.eof()) {
        if (!m_eof)
            m_bookmark = dataset.bookmark();
    }
    ~CursorKeeper() {
        try {
            if (!m_eof) {
                m_dataset.gotoBookmark(m_bookmark);
            } else if (m_rows.empty()) {
                m_dataset.first();
            } else {
                // Past the last row: back there.
                m_dataset.gotoBookmark(m_rows.back());
                m_dataset.next();
            }
        } catch (...) {
            // Reading for the screen must never fail the caller; the cursor is then wherever it is.
        }
    }
    CursorKeeper(const CursorKeeper&) = delete;
    CursorKeeper& operator=(const CursorKeeper&) = delete;

private:
    rt::Dataset& m_dataset;
    const std::vector<long long>& m_rows;
    bool m_eof;
    rt::Bookmark m_bookmark = 0;
};

Qt::Alignment toQt(rt::Alignment alignment) {
    switch (alignment) {
    case rt::Alignment::RightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case rt::Alignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case rt::Alignment::LeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

DatasetTableModel::DatasetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetTableModel::setDataset(rt::Dataset* dataset) {
    m_dataset = dataset;
    refresh();
}

void DatasetTableModel::refresh() {
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    if (m_dataset && m_dataset->active()) {
        for (int i = 0; i < m_dataset->fieldCount(); ++i)
            if (m_dataset->field(i).visible())
                m_fields.push_back(i);
        CursorKeeper keep(*m_dataset, m_rows);
        for (m_dataset->first(); !m_dataset->eof(); m_dataset->next())
            m_rows.push_back(m_dataset->bookmark());
    }
    endResetModel();
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_dataset || !m_dataset->active() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return {};
    rt::Field& field = m_dataset->field(m_fields[static_cast<size_t>(index.column())]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(toQt(field.alignment()));
    if (role != Qt::DisplayRole)
        return {};
    try {
        CursorKeeper keep(*m_dataset, m_rows);
        m_dataset->gotoBookmark(m_rows[static_cast<size_t>(index.row())]);
        return QString::fromStdU16String(field.displayText());
    } catch (const std::exception&) {
        return {};  // a value that can't be shown leaves its cell empty; painting goes on
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Vertical)
        return section < rowCount() ? QVariant(section + 1) : QVariant();
    if (section >= columnCount() || !m_dataset || !m_dataset->active())
        return {};
    return QString::fromStdU16String(m_dataset->field(m_fields[static_cast<size_t>(section)]).displayLabel());
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    // Shown only: cells can be selected, never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace plova::app
