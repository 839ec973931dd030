#pragma once
// A framed group of radio buttons with one selected item index, laid out in columns.

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

namespace plova::app {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);

    /// Replaces the items; no item is selected afterwards.
    void setItems(const QStringList& items);
    QStringList items() const;
    int count() const { return static_cast<int>(m_buttons.size()); }

    /// Items are placed column by column, ceil(count / columns) to a column.
    void setColumns(int columns);
    int columns() const { return m_columns; }

    /// The selected item (0-based), -1 when none is selected.
    int itemIndex() const;
    /// Selects item @p index after clamping it into -1 .. count() - 1; -1 selects none.
    void setItemIndex(int index);

    /// The button of item @p index (0-based).
    QRadioButton* button(int index) const { return m_buttons.at(static_cast<size_t>(index)); }

private:
    void arrange();

    QButtonGroup* m_group;
    std::vector<QRadioButton*> m_buttons;
    int m_columns = 1;
};

}  // namespace plova::app
