/* The pages' grid of choice buttons. */
#include "beauty-choice-grid.h"

#include "beauty-common-chose-btn.h"

#include <QButtonGroup>
#include <QGridLayout>

// Keeps a list, a four-column grid layout and an exclusive button group in step, so that one index
// names a button in all three. The layout and the group are children of the host and are destroyed
// with it, so the host must outlive any use of this object.
BeautyChoiceGrid::BeautyChoiceGrid(QWidget *host) : host_(host)
{
	grid_ = new QGridLayout(host);
	grid_->setHorizontalSpacing(6);
	grid_->setVerticalSpacing(9);
	grid_->setContentsMargins(11, 9, 11, 9);
	group_ = new QButtonGroup(host);
	group_->setExclusive(true);
}

void BeautyChoiceGrid::Clear()
{
	while (!buttons_.empty()) {
		BeautyCommonChoseBtn *button = buttons_.back();
		grid_->removeWidget(button);
		buttons_.pop_back();
		group_->removeButton(button);
		button->deleteLater();
	}
}

BeautyCommonChoseBtn *BeautyChoiceGrid::Add(const QString &name, const QString &id,
					    const QString &key, const QString &icon)
{
	const int index = static_cast<int>(buttons_.size());
	auto *button = new BeautyCommonChoseBtn(name, id, key, icon, host_);
	// Index 5, for example, lands in row 1, column 1.
	grid_->addWidget(button, index / 4, index % 4);
	buttons_.push_back(button);
	group_->addButton(button, index);
	return button;
}

void BeautyChoiceGrid::AdjustHost()
{
	host_->adjustSize();
}

int BeautyChoiceGrid::CheckedIndex() const
{
	for (size_t i = 0; i < buttons_.size(); i++)
		if (buttons_[i]->isChecked())
			return static_cast<int>(i);
	return -1;
}
