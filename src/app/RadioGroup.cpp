#include "app/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

namespace plova::app {

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
}

void TRadioGroup::setItems(const QStringList& items) {
    for (QRadioButton* b : m_buttons) {
        m_group->removeButton(b);
        delete b;
    }
    m_buttons.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        m_buttons.push_back(b);
    }
    arrange();
}

QStringList TRadioGroup::items() const {
    QStringList result;
    for (const QRadioButton* b : m_buttons)
        result << b->text();
    return result;
}

void TRadioGroup::setColumns(int columns) {
    m_columns = std::max(1, columns);
    arrange();
}

void TRadioGroup::arrange() {
    auto* grid = static_cast<QGridLayout*>(layout());
    for (QRadioButton* b : m_buttons)
        grid->removeWidget(b);
    const int n = count();
    const int perColumn = std::max(1, (n + m_columns - 1) / m_columns);
    for (int i = 0; i < n; ++i)
        grid->addWidget(m_buttons[static_cast<size_t>(i)], i % perColumn, i / perColumn);
}

int TRadioGroup::itemIndex() const { return m_group->checkedId(); }

void TRadioGroup::setItemIndex(int index) {
    index = std::clamp(index, -1, count() - 1);
    if (index < 0) {
        // An exclusive group never lets the last checked button go; lift that for the moment.
        m_group->setExclusive(false);
        for (QRadioButton* b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_buttons[static_cast<size_t>(index)]->setChecked(true);
}

}  // namespace plova::app
