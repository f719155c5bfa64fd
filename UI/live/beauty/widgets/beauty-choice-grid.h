/* BeautyChoiceGrid: the grid of round choice buttons that the filter, make-up and style
 * pages share: four to a row on a host widget (spacing 6 x 9, margins 11, 9, 11, 9), one
 * exclusive group whose button ids are the indexes. */
#pragma once

#include <QString>

#include <vector>

class BeautyCommonChoseBtn;
class QButtonGroup;
class QGridLayout;
class QWidget;

class BeautyChoiceGrid
{
      public:
	/* The grid goes on host; the group is owned by host. */
	explicit BeautyChoiceGrid(QWidget *host);

	/* Takes every button out, last first, of the grid, the list and the group; each is
	 * destroyed once control returns to the event loop. */
	void Clear();
	/* A button at the next place of the grid, added to the group with its index. */
	BeautyCommonChoseBtn *Add(const QString &name, const QString &id, const QString &key,
				  const QString &icon);
	/* The host's size adjusted to its grid. */
	void AdjustHost();

	const std::vector<BeautyCommonChoseBtn *> &buttons() const { return buttons_; }
	QButtonGroup *group() const { return group_; }
	/* Index of the first checked button, or -1. */
	int CheckedIndex() const;

      private:
	QWidget *host_;
	QGridLayout *grid_;
	QButtonGroup *group_;
	std::vector<BeautyCommonChoseBtn *> buttons_;
};
