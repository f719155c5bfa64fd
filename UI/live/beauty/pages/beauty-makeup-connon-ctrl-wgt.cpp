/* A make-up kind section. */
#include "beauty-makeup-connon-ctrl-wgt.h"

#include "beauty-choice-grid.h"
#include "beauty-common-chose-btn.h"
#include "beauty-json.h"
#include "beauty-off-notice.h"
#include "beauty-setting.h"
#include "beauty-slider-position.h"
#include "slider.h"

#include <cjson/cJSON.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Builds one foldable make-up section, with a title row, an intensity slider and a grid of
// choices, and forwards user changes to BeautySetting. SetMakeupData fills it from one
// configuration object, keeping items_ and the buttons in the same order so that an index fits
// both. All choices of the section share the single intensity value_, unlike the filter page,
// where each item has its own. A click sends the chosen item with that intensity through
// SetMakeup; a slider change sends only a new intensity through SetMakeupIntensity.
const char kTitleOpen[] = "font-family:\"Microsoft YaHei\";font-size:13px;color:#e9e9ea;"
			  "font-weight:500;";
const char kTitleFolded[] = "font-family:\"Microsoft YaHei\";font-size:13px;color:#a8a7aa;"
			    "font-weight:500;";

QString BorderImage(const QString &image)
{
	return QString("border:none;border-image:url(%1);").arg(image);
}

} // namespace

BeautyMakeUpConnonCtrlWgt::BeautyMakeUpConnonCtrlWgt(QWidget *parent) : QWidget(parent)
{
	resize(240, 318);
	setFixedWidth(240);
	setWindowTitle("Form");
	setCursor(Qt::PointingHandCursor);
	auto *column = new QVBoxLayout(this);
	column->setSpacing(0);
	column->setContentsMargins(0, 0, 0, 0);

	auto *title = new QWidget(this);
	title->setObjectName("widget_title");
	title->setFixedHeight(16);
	btn_icon_ = new QPushButton(title);
	btn_icon_->setObjectName("btn_icon");
	btn_icon_->setGeometry(10, 0, 16, 16);
	btn_icon_->setIconSize(QSize(20, 20));
	btn_icon_->setStyleSheet("border:none;");
	lb_title_ = new QLabel(QString::fromUtf8("口红"), title);
	lb_title_->setObjectName("lb_title");
	lb_title_->setGeometry(28, 0, 60, 16);
	lb_title_->setStyleSheet("font-family:\"Microsoft YaHei UI\";font-size:13px;"
				 "color:#e9e9ea;font-weight:400;");
	btn_fold_ = new QPushButton(title);
	btn_fold_->setObjectName("btn_fold");
	btn_fold_->setGeometry(214, 0, 16, 16);
	btn_fold_->setCursor(Qt::PointingHandCursor);
	btn_fold_->setIconSize(QSize(10, 10));
	btn_fold_->setStyleSheet(BorderImage(":/beauty/images/beauty/beauty_makeup/un_fold.png"));
	column->addWidget(title);

	widget_content_ = new QWidget(this);
	widget_content_->setObjectName("widget_content");
	auto *content = new QVBoxLayout(widget_content_);
	content->setObjectName("verticalLayout_2");
	content->setSpacing(6);
	content->setContentsMargins(0, 6, 0, 0);
	auto *bar = new QWidget(widget_content_);
	bar->setObjectName("widget_slider_bar");
	bar->setFixedHeight(16);
	auto *barRow = new QHBoxLayout(bar);
	barRow->setObjectName("horizontalLayout");
	barRow->setSpacing(10);
	barRow->setContentsMargins(10, 0, 6, 0);
	slider_ = new Slider(bar);
	slider_->setObjectName("slider");
	slider_->setFixedHeight(16);
	slider_->setStyleSheet(BeautySliderStyle());
	slider_->setRange(0, 100);
	// The slots are not connected yet, so this start value triggers nothing; the label below is
	// given its matching "50" by hand.
	slider_->setValue(50);
	slider_->setOrientation(Qt::Horizontal);
	slider_->setCursor(Qt::PointingHandCursor);
	barRow->addWidget(slider_);
	lb_value_ = new QLabel("50", bar);
	lb_value_->setObjectName("lb_value");
	lb_value_->setFixedSize(18, 16);
	lb_value_->setStyleSheet("font-family:\"Microsoft YaHei\";font-size:10px;color:#514f56;");
	barRow->addWidget(lb_value_);
	content->addWidget(bar);
	auto *grid = new QWidget(widget_content_);
	grid->setObjectName("widget_choices");
	content->addWidget(grid);
	column->addWidget(widget_content_);

	choices_ = std::make_unique<BeautyChoiceGrid>(grid);
	connect(choices_->group(), &QButtonGroup::idClicked, this,
		&BeautyMakeUpConnonCtrlWgt::onButtonGroupChanged);
	// Connects slots by the pattern on_<object name>_<signal>, so the object names "slider" and
	// "btn_fold" must stay in step with on_slider_valueChanged and on_btn_fold_clicked. It has to
	// come after the children exist, because it searches them by name.
	QMetaObject::connectSlotsByName(this);
}

BeautyMakeUpConnonCtrlWgt::~BeautyMakeUpConnonCtrlWgt() = default;

const std::vector<BeautyCommonChoseBtn *> &BeautyMakeUpConnonCtrlWgt::buttons() const
{
	return choices_->buttons();
}

// Returns null when nothing is checked, and both sending slots stop on that.
BeautyCommonChoseBtn *BeautyMakeUpConnonCtrlWgt::Checked() const
{
	const int index = choices_->CheckedIndex();
	return index < 0 ? nullptr : buttons()[index];
}

// A null kind only hides the section; the items, buttons and values of an earlier load stay as
// they were.
void BeautyMakeUpConnonCtrlWgt::SetMakeupData(const cJSON *kind, const QString &icon)
{
	if (!kind) {
		hide();
		return;
	}
	btn_icon_->setStyleSheet(BorderImage(icon));
	items_.clear();
	choices_->Clear();

	// Each field is optional: one that is absent keeps the value the member already had, either
	// its initial value or that of the previous load.
	if (cJSON_HasObjectItem(kind, "name"))
		name_ = BeautyJsonText(kind, "name");
	if (cJSON_HasObjectItem(kind, "id"))
		id_ = BeautyJsonText(kind, "id");
	if (cJSON_HasObjectItem(kind, "key"))
		key_ = BeautyJsonText(kind, "key");
	if (cJSON_HasObjectItem(kind, "defaultValue"))
		defaultValue_ = BeautyJsonNumber(kind, "defaultValue");
	if (cJSON_HasObjectItem(kind, "value"))
		value_ = BeautyJsonNumber(kind, "value");
	if (cJSON_HasObjectItem(kind, "min"))
		min_ = BeautyJsonNumber(kind, "min");
	if (cJSON_HasObjectItem(kind, "max"))
		max_ = BeautyJsonNumber(kind, "max");

	const cJSON *list = cJSON_GetObjectItemCaseSensitive(kind, "list");
	// cJSON_GetArraySize returns 0 for a null pointer, so a missing list hides the section just as
	// an empty one does. The rest of the method still runs and updates the title and slider.
	if (cJSON_GetArraySize(list) == 0)
		hide();
	const cJSON *element = nullptr;
	cJSON_ArrayForEach(element, list)
	{
		auto item = std::make_unique<MakeupItem>();
		item->name = BeautyJsonText(element, "name");
		item->id = BeautyJsonText(element, "id");
		item->key = BeautyJsonText(element, "key");
		item->icon = BeautyJsonText(element, "icon");
		items_.push_back(std::move(item));
	}
	lb_title_->setText(name_);
	// Set before the grid is refilled. A changed position runs on_slider_valueChanged, which then
	// updates the label but finds no checked button and so sends nothing to the model.
	slider_->setValue(BeautySliderPosition(value_, min_, max_));
	for (const auto &item : items_)
		choices_->Add(item->name, item->id, item->key, item->icon);
	// The first choice is the fallback when no item matches both id_ and key_. setChecked emits no
	// idClicked, so loading does not call SetMakeup.
	if (!buttons().empty())
		buttons().front()->setChecked(true);
	for (size_t i = 0; i < items_.size(); i++)
		if (items_[i]->id == id_ && items_[i]->key == key_) {
			buttons()[i]->setChecked(true);
			break;
		}
}

void BeautyMakeUpConnonCtrlWgt::onButtonGroupChanged(int)
{
	BeautyCommonChoseBtn *button = Checked();
	if (!button)
		return;
	// Reads the intensity back from the slider, so the newly chosen item takes over the strength
	// currently shown.
	value_ = BeautySliderValue(slider_->value(), min_, max_);
	Singleton<BeautySetting>::get_instance().SetMakeup(
	    button->key().toStdString(), button->id().toStdString(), static_cast<float>(value_));
}

void BeautyMakeUpConnonCtrlWgt::on_slider_valueChanged(int value)
{
	ShowBeautyOffNotice();
	// Updated before the button check, so the number follows the slider even when there is no item
	// to send.
	lb_value_->setText(QString::number(value));
	BeautyCommonChoseBtn *button = Checked();
	if (!button)
		return;
	value_ = BeautySliderValue(value, min_, max_);
	Singleton<BeautySetting>::get_instance().SetMakeupIntensity(
	    button->key().toStdString(), button->id().toStdString(), static_cast<float>(value_),
	    false);
}

void BeautyMakeUpConnonCtrlWgt::SetFolded(bool folded)
{
	widget_content_->setHidden(folded);
	btn_fold_->setStyleSheet(
	    BorderImage(folded ? ":/beauty/images/beauty/beauty_makeup/fold.png"
			       : ":/beauty/images/beauty/beauty_makeup/un_fold.png"));
	lb_title_->setStyleSheet(folded ? kTitleFolded : kTitleOpen);
}

// isHidden reports the content's own hidden state, even while a parent is off screen; isVisible
// would be false there and give the wrong direction. Shown content gives false, so SetFolded
// receives true and folds it.
void BeautyMakeUpConnonCtrlWgt::on_btn_fold_clicked()
{
	SetFolded(!widget_content_->isHidden());
}

// If the slider position changes, on_slider_valueChanged runs inside setValue, while the earlier
// choice is still checked, and recomputes value_ from the position. Checking the first button
// afterwards does not call SetMakeup.
void BeautyMakeUpConnonCtrlWgt::Reset()
{
	value_ = defaultValue_;
	slider_->setValue(BeautySliderPosition(value_, min_, max_));
	if (!buttons().empty())
		buttons().front()->setChecked(true);
}
