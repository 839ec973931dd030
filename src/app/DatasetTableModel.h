#pragma once
// A read-only table model over a dataset: one column per visible field, titled with its display label,
// one row per record, each cell the field's display text. The vertical header numbers the records from 1.

#include <QAbstractTableModel>

#include <vector>

namespace plova::rt {
class Dataset;
}

namespace plova::app {

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetTableModel(QObject* parent = nullptr);

    /// The dataset shown (not owned); null shows nothing.
    void setDataset(rt::Dataset* dataset);
    rt::Dataset* dataset() const { return m_dataset; }

    /// Reads the dataset's state again: call after it opens or closes. A closed dataset shows no rows and
    /// no columns.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    rt::Dataset* m_dataset = nullptr;
    std::vector<int> m_fields;         // dataset field index of each column
    std::vector<long long> m_rows;     // bookmark of each row
};

}  // namespace plova::app
