/* BeautyFilterWgt: page 1 of the beauty panel, the colour (LUT) filters: one intensity row
 * "滤镜" over a grid of round choice buttons, four to a row.  Exactly one filter is
 * checked; each filter keeps its own intensity while the panel lives. */
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class BeautyChoiceGrid;
class BeautyCommonChoseBtn;
class BeautyParamCommonCtrlWgt;
struct cJSON;

/* One filter of the configuration's "filter" list. */
struct FilterItem {
	QString name;
	QString id;
	QString key;
	QString icon;
	double value = 0;
	double min = 0;
	double max = 1;
	double defaultValue = 0;
};

class BeautyFilterWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit BeautyFilterWgt(QWidget *parent = nullptr);
	~BeautyFilterWgt() override;

	/* Rebuilds items and buttons from the "filter" object and checks its selected
	 * filter (the first when none matches). */
	void LoadFilters(const cJSON *filter);
	/* Every intensity back to its default, the first filter checked. */
	void Reset();

	const std::vector<std::unique_ptr<FilterItem>> &items() const { return items_; }
	const std::vector<BeautyCommonChoseBtn *> &buttons() const;

      public slots:
	void onButtonGroupChanged(int id);
	void on_slider_value_changed(int value);

      private:
	void InitUi();
	int PositionOf(const FilterItem &item) const;

	std::vector<std::unique_ptr<FilterItem>> items_;
	std::unique_ptr<BeautyChoiceGrid> choices_;
	BeautyParamCommonCtrlWgt *bpccw_lv_jing_ = nullptr;
};
