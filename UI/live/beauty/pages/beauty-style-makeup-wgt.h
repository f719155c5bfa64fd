/* BeautyStyleMakeUpWgt: page 3 of the beauty panel, the make-up styles: a make-up row and
 * a filter row over a grid of styles, four to a row.  A click applies the style; a row
 * move changes that part's strength of the checked style. */
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class BeautyChoiceGrid;
class BeautyCommonChoseBtn;
class BeautyParamCommonCtrlWgt;
struct cJSON;

/* One style of the configuration's "makeupStyle" list. */
struct MakeupStyleItem {
	QString name;
	QString id;
	QString key;
	QString filterKey;
	double defaultValue = 0;
	double defaultFilterValue = 0;
	double min = 0;
	double max = 0;
	double value = 0;
	QString icon;
	double filterValue = 0;
};

class BeautyStyleMakeUpWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit BeautyStyleMakeUpWgt(QWidget *parent = nullptr);
	~BeautyStyleMakeUpWgt() override;

	/* Rebuilds the styles from the "makeupStyle" object (null hides the page). */
	void LoadStyles(const cJSON *makeupStyle);
	/* Every strength back to its default, the first style checked, no style applied. */
	void Reset();

	const std::vector<std::unique_ptr<MakeupStyleItem>> &styles() const { return styles_; }
	const std::vector<BeautyCommonChoseBtn *> &buttons() const;

      public slots:
	void onButtonGroupChanged(int id);
	void on_slider_value_changed(int value);

      private:
	bool Consistent() const;
	void MoveRows(const MakeupStyleItem &style, bool filterFirst);

	std::unique_ptr<BeautyChoiceGrid> choices_;
	BeautyParamCommonCtrlWgt *bpccw_zhuang_rong_;
	BeautyParamCommonCtrlWgt *bpccw_lv_jing_;
	QString selectedId_;
	std::vector<std::unique_ptr<MakeupStyleItem>> styles_;
};
