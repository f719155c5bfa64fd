/* The filter page. */
#include "beauty-filter-wgt.h"

#include "beauty-choice-grid.h"
#include "beauty-common-chose-btn.h"
#include "beauty-json.h"
#include "beauty-page-form.h"
#include "beauty-param-common-ctrl-wgt.h"
#include "beauty-setting.h"
#include "beauty-slider-position.h"

#include <cjson/cJSON.h>
#include <util/base.h>

#include <QButtonGroup>
#include <QVBoxLayout>

namespace
{

// Shows the colour filters as a grid of buttons under one intensity slider and passes the user's
// choice to BeautySetting. LoadFilters fills items_ and the grid in the same order, and the rest
// of the page relies on that: the index of the checked button is also the index of its item. A
// click moves the slider to the item's stored intensity and sends the filter; a slider change
// stores the new intensity in the checked item and sends it again.
const char kTitleStyle[] = "font-family:\"Microsoft YaHei\";font-size:13px;"
			   "color:rgba(233,233,234,230);font-weight:400;";

} // namespace

BeautyFilterWgt::BeautyFilterWgt(QWidget *parent) : QWidget(parent)
{
	InitUi();
}

// Defined here because the header only forward-declares BeautyChoiceGrid, and deleting it through
// the unique_ptr needs the complete type.
BeautyFilterWgt::~BeautyFilterWgt() = default;

const std::vector<BeautyCommonChoseBtn *> &BeautyFilterWgt::buttons() const
{
	return choices_->buttons();
}

void BeautyFilterWgt::InitUi()
{
	resize(240, 545);
	setWindowTitle("Form");
	QVBoxLayout *form = BeautyColumnLayout(this, "verticalLayout", 0);

	QWidget *param = BeautyParamArea(this, 64, kTitleStyle);
	bpccw_lv_jing_ = new BeautyParamCommonCtrlWgt(param);
	bpccw_lv_jing_->setObjectName("bpccw_lv_jing");
	bpccw_lv_jing_->setGeometry(0, 26, 240, 16);
	form->addWidget(param);
	QWidget *filters = nullptr;
	form->addWidget(BeautyChoiceSection(this,
					    {"widget_filter", "lb_filter_title", "选择滤镜",
					     "scroll_area_filter_grid", "saw_filter_grid_content", 467,
					     "filters_wgt", 454},
					    kTitleStyle, &filters));

	bpccw_lv_jing_->InitIntensity(QString::fromUtf8("滤镜"), 36,
				      ":/beauty/images/beauty/style_makeup/lv-jing.png");
	connect(bpccw_lv_jing_, &BeautyParamCommonCtrlWgt::signal_slider_value_changed, this,
		&BeautyFilterWgt::on_slider_value_changed);

	choices_ = std::make_unique<BeautyChoiceGrid>(filters);
	connect(choices_->group(), &QButtonGroup::idClicked, this,
		&BeautyFilterWgt::onButtonGroupChanged);
}

// LoadFilters reads no limits from the configuration, so its items keep the default range of 0 to
// 1.
int BeautyFilterWgt::PositionOf(const FilterItem &item) const
{
	return BeautySliderPosition(item.value, item.min, item.max);
}

void BeautyFilterWgt::LoadFilters(const cJSON *filter)
{
	items_.clear();
	choices_->Clear();

	const QString selectedId = BeautyJsonText(filter, "id");
	const QString selectedKey = BeautyJsonText(filter, "key");
	const cJSON *element = nullptr;
	// A missing or empty "list" gives no iterations and leaves the page without items or buttons.
	cJSON_ArrayForEach(element, cJSON_GetObjectItemCaseSensitive(filter, "list"))
	{
		auto item = std::make_unique<FilterItem>();
		item->name = BeautyJsonText(element, "name");
		item->id = BeautyJsonText(element, "id");
		item->key = BeautyJsonText(element, "key");
		item->icon = BeautyJsonText(element, "icon");
		item->defaultValue = BeautyJsonNumber(element, "defaultValue");
		item->value = BeautyJsonNumber(element, "value");
		items_.push_back(std::move(item));
	}
	for (const auto &item : items_)
		choices_->Add(item->name, item->id, item->key, item->icon);
	choices_->AdjustHost();
	const std::vector<BeautyCommonChoseBtn *> &buttonList = buttons();

	// The first filter is the fallback; the loop below replaces it when the saved selection is
	// found.
	if (!buttonList.empty() && !items_.empty()) {
		buttonList.front()->setChecked(true);
		bpccw_lv_jing_->SetSliderValue(PositionOf(*items_.front()));
	}
	// Id and key must both match. The loop does not stop at a match, so with duplicates the last
	// one stays checked.
	for (size_t i = 0; i < buttonList.size(); i++) {
		if (buttonList[i]->id() != selectedId || buttonList[i]->key() != selectedKey)
			continue;
		buttonList[i]->setChecked(true);
		bpccw_lv_jing_->SetSliderValue(PositionOf(*items_[i]));
	}
}

void BeautyFilterWgt::onButtonGroupChanged(int)
{
	const int index = choices_->CheckedIndex();
	if (index < 0)
		return;
	const FilterItem &item = *items_[index];
	bpccw_lv_jing_->SetSliderValue(PositionOf(item));
	Singleton<BeautySetting>::get_instance().SetFilter(item.id.toStdString(), "",
							   static_cast<float>(item.value));
}

void BeautyFilterWgt::on_slider_value_changed(int)
{
	const int index = choices_->CheckedIndex();
	// With nothing checked the index is negative and must not reach items_.
	if (index < 0)
		return;
	FilterItem &item = *items_[index];
	item.value = BeautySliderValue(bpccw_lv_jing_->GetSliderValue(), item.min, item.max);
	Singleton<BeautySetting>::get_instance().SetFilter(item.id.toStdString(), "",
							   static_cast<float>(item.value));
	blog(LOG_DEBUG, "Filter set to sdk %s %f", buttons()[index]->id().toUtf8().constData(),
	     item.value);
}

void BeautyFilterWgt::Reset()
{
	for (auto &item : items_)
		item->value = item->defaultValue;
	if (buttons().empty())
		return;
	// The button is checked before the slider moves because on_slider_value_changed writes into
	// whichever item is checked. setChecked emits no idClicked, so onButtonGroupChanged does not
	// run here.
	buttons().front()->setChecked(true);
	bpccw_lv_jing_->SetSliderValue(PositionOf(*items_.front()));
}
