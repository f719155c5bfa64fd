/* BeautyMakeUpWgt: page 2 of the beauty panel, single make-up items: a scrolling column
 * of one section per known make-up kind of the configuration's "makeup" array. */
#pragma once

#include <QWidget>

#include <vector>

class BeautyMakeUpConnonCtrlWgt;
class QSpacerItem;
class QVBoxLayout;
struct cJSON;

class BeautyMakeUpWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit BeautyMakeUpWgt(QWidget *parent = nullptr);

	/* Rebuilds the sections from the "makeup" array. */
	void LoadMakeups(const cJSON *makeup);
	/* Every section back to its default, then all make-up removed. */
	void Reset();

	const std::vector<BeautyMakeUpConnonCtrlWgt *> &sections() const { return sections_; }

      private:
	QWidget *contents_;
	QVBoxLayout *column_;
	QSpacerItem *spacer_;
	std::vector<BeautyMakeUpConnonCtrlWgt *> sections_;
};
