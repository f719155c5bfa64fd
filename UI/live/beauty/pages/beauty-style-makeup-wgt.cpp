/* The style make-up page. */
#include "beauty-style-makeup-wgt.h"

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

// Offers make-up styles as a grid of choices under two slider rows, one for the make-up strength
// and one for the filter strength. Styles and buttons are parallel lists, so the checked button's
// index picks the style. A click moves both sliders to the style's stored strengths and then
// applies it; a slider move writes the new strength into the checked style and the model. Both
// strengths share the style's one min and max.
const char kTitleStyle[] = "font-family:\"Microsoft YaHei\";font-size:13px;color:#e9e9ea;"
			   "font-weight:400;";

} // namespace

BeautyStyleMakeUpWgt::BeautyStyleMakeUpWgt(QWidget *parent) : QWidget(parent)
{
	setObjectName("BeautyStyleMakeUpWgt");
	setWindowTitle("Form");
	resize(240, 545);
	setMinimumSize(240, 0);
	setMaximumWidth(240);
	QVBoxLayout *form = BeautyColumnLayout(this, "verticalLayout", 0);

	QWidget *param = BeautyParamArea(this, 94, kTitleStyle);
	bpccw_zhuang_rong_ = new BeautyParamCommonCtrlWgt(param);
	bpccw_zhuang_rong_->setObjectName("bpccw_zhuang_rong");
	bpccw_zhuang_rong_->setGeometry(0, 26, 240, 16);
	bpccw_lv_jing_ = new BeautyParamCommonCtrlWgt(param);
	bpccw_lv_jing_->setObjectName("bpccw_lv_jing");
	bpccw_lv_jing_->setGeometry(0, 56, 240, 16);
	form->addWidget(param);
	QWidget *styles = nullptr;
	form->addWidget(BeautyChoiceSection(this,
					    {"widget_style", "lb_style_title", "选择风格",
					     "scroll_area_style_grid", "saw_style_grid_content", 437,
					     "styles_wgt", 424},
					    kTitleStyle, &styles));

	// The start positions are set before the signals are connected, because the slot reads
	// choices_, which is still null at this point.
	bpccw_zhuang_rong_->InitIntensity(QString::fromUtf8("妆容"), 36,
					  ":/beauty/images/beauty/style_makeup/zhuang-rong.png");
	bpccw_lv_jing_->InitIntensity(QString::fromUtf8("滤镜"), 36,
				      ":/beauty/images/beauty/style_makeup/lv-jing.png");
	for (BeautyParamCommonCtrlWgt *row : {bpccw_zhuang_rong_, bpccw_lv_jing_})
		connect(row, &BeautyParamCommonCtrlWgt::signal_slider_value_changed, this,
			&BeautyStyleMakeUpWgt::on_slider_value_changed);
	choices_ = std::make_unique<BeautyChoiceGrid>(styles);
	// idClicked follows user clicks but not setChecked, so checking a button in LoadStyles or
	// Reset does not apply a style through this connection.
	connect(choices_->group(), &QButtonGroup::idClicked, this,
		&BeautyStyleMakeUpWgt::onButtonGroupChanged);
}

// Defined here, where BeautyChoiceGrid is a complete type, because the unique_ptr member needs
// that to delete it.
BeautyStyleMakeUpWgt::~BeautyStyleMakeUpWgt() = default;

const std::vector<BeautyCommonChoseBtn *> &BeautyStyleMakeUpWgt::buttons() const
{
	return choices_->buttons();
}

// Guards the pairing by index. While LoadStyles adds buttons they lag behind the list: after the
// second of three, 2 is not 3 and slider signals are ignored. The counts meet again with the last
// button.
bool BeautyStyleMakeUpWgt::Consistent() const
{
	return buttons().size() == styles_.size();
}

// Both positions are worked out before either slider moves, since a move can write back into the
// same style through on_slider_value_changed. The flag decides which part's change is signalled
// first.
void BeautyStyleMakeUpWgt::MoveRows(const MakeupStyleItem &style, bool filterFirst)
{
	const int makeup = BeautySliderPosition(style.value, style.min, style.max);
	const int filter = BeautySliderPosition(style.filterValue, style.min, style.max);
	if (filterFirst) {
		bpccw_lv_jing_->SetSliderValue(filter);
		bpccw_zhuang_rong_->SetSliderValue(makeup);
	} else {
		bpccw_zhuang_rong_->SetSliderValue(makeup);
		bpccw_lv_jing_->SetSliderValue(filter);
	}
}

void BeautyStyleMakeUpWgt::LoadStyles(const cJSON *makeupStyle)
{
	// Null only hides the page; the styles and buttons of an earlier load stay as they are.
	if (!makeupStyle) {
		hide();
		return;
	}
	styles_.clear();
	choices_->Clear();
	// Without an "id" member the selected id of the previous load stays in force.
	if (cJSON_HasObjectItem(makeupStyle, "id"))
		selectedId_ = BeautyJsonText(makeupStyle, "id");
	const cJSON *element = nullptr;
	// A missing "list" gives null, over which the loop runs zero times, and the grid ends up
	// empty.
	cJSON_ArrayForEach(element, cJSON_GetObjectItemCaseSensitive(makeupStyle, "list"))
	{
		auto style = std::make_unique<MakeupStyleItem>();
		style->name = BeautyJsonText(element, "name");
		style->id = BeautyJsonText(element, "id");
		style->key = BeautyJsonText(element, "key");
		style->filterKey = BeautyJsonText(element, "filterKey");
		style->defaultValue = BeautyJsonNumber(element, "defaultValue");
		style->defaultFilterValue = BeautyJsonNumber(element, "defaultFilterValue");
		style->min = BeautyJsonNumber(element, "min");
		style->max = BeautyJsonNumber(element, "max");
		style->value = BeautyJsonNumber(element, "value");
		style->icon = BeautyJsonText(element, "icon");
		style->filterValue = BeautyJsonNumber(element, "filterValue");
		styles_.push_back(std::move(style));
	}
	for (const auto &style : styles_) {
		BeautyCommonChoseBtn *button =
		    choices_->Add(style->name, style->id, style->key, style->icon);
		// If no style has the selected id, nothing is checked and the rows keep their positions.
		// If several have it, the exclusive group leaves the last one checked.
		if (style->id != selectedId_)
			continue;
		button->setChecked(true);
		MoveRows(*style, true);
	}
	choices_->AdjustHost();
}

void BeautyStyleMakeUpWgt::onButtonGroupChanged(int)
{
	if (!Consistent())
		return;
	const int index = choices_->CheckedIndex();
	if (index < 0)
		return;
	const MakeupStyleItem &style = *styles_[index];
	// style is a reference, and a row that really moves runs on_slider_value_changed, which
	// rewrites that strength from the slider position. The values sent below are the ones left
	// after that.
	MoveRows(style, true);
	Singleton<BeautySetting>::get_instance().SetMakeupStyle(
	    style.key.toStdString(), style.id.toStdString(), static_cast<float>(style.filterValue),
	    static_cast<float>(style.value));
}

void BeautyStyleMakeUpWgt::on_slider_value_changed(int value)
{
	if (!Consistent())
		return;
	const int index = choices_->CheckedIndex();
	if (index < 0)
		return;
	MakeupStyleItem &style = *styles_[index];
	const double strength = BeautySliderValue(value, style.min, style.max);
	BeautySetting &model = Singleton<BeautySetting>::get_instance();
	// The sender tells the two rows apart, so a call that comes from neither of them changes
	// nothing.
	if (sender() == bpccw_zhuang_rong_) {
		style.value = strength;
		model.SetMakeupIntensity(style.key.toStdString(), style.id.toStdString(),
					 static_cast<float>(strength), true);
	} else if (sender() == bpccw_lv_jing_) {
		blog(LOG_DEBUG, "lvj: %f", strength);
		style.filterValue = strength;
		// The filter part goes out under filterKey with the same style id, so the key is what
		// separates it from the make-up part.
		model.SetMakeupIntensity(style.filterKey.toStdString(), style.id.toStdString(),
					 static_cast<float>(strength), true);
	}
}

void BeautyStyleMakeUpWgt::Reset()
{
	if (!Consistent())
		return;
	// Each style keeps its own strengths, so all of them are restored and not just the checked
	// one.
	for (auto &style : styles_) {
		style->value = style->defaultValue;
		style->filterValue = style->defaultFilterValue;
	}
	if (!buttons().empty()) {
		buttons().front()->setChecked(true);
		MoveRows(*styles_.front(), false);
	}
	// Comes last because the slider moves above can send intensities to the model.
	Singleton<BeautySetting>::get_instance().ResetMakeupStyle();
}
