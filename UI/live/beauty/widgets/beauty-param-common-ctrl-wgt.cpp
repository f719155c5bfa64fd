/* The beauty slider row. */
#include "beauty-param-common-ctrl-wgt.h"

#include "beauty-json.h"
#include "beauty-off-notice.h"
#include "beauty-setting.h"
#include "beauty-slider-position.h"
#include "slider.h"

#include <cjson/cJSON.h>

#include <QLabel>
#include <QVariant>
#include <QPushButton>

namespace
{

// Joins an icon, a name, a slider and a number in a row with two modes, kept in a dynamic
// property. In mode 1 the row holds a configured value with its range and writes changes to the
// model itself; in mode 2 it just passes the slider position on by signal. InitParam and
// InitIntensity choose the mode, and a programmatic move takes the same route as a user's drag.
const char kType[] = "type";

} // namespace

BeautyParamCommonCtrlWgt::BeautyParamCommonCtrlWgt(QWidget *parent) : QWidget(parent)
{
	setFixedSize(240, 16);
	setWindowTitle("Form");
	/* The number in the name's grey: at a fifth of white it cannot be read on the panel. */
	setStyleSheet("#lb_name{font-family:\"Microsoft YaHei\";font-size:12px;color:#a8a7aa;}"
		      "#lb_num{font-family:\"Microsoft YaHei\";font-size:10px;color:#a8a7aa;}");

	btn_icon_ = new QPushButton(this);
	btn_icon_->setObjectName("btn_icon");
	btn_icon_->setGeometry(10, 0, 16, 16);
	btn_icon_->setStyleSheet("border:none;");

	lb_name_ = new QLabel(this);
	lb_name_->setObjectName("lb_name");
	lb_name_->setGeometry(28, 1, 35, 14);

	slider_ = new Slider(this);
	slider_->setObjectName("slider");
	slider_->setGeometry(67, 0, 139, 16);
	slider_->setStyleSheet(BeautySliderStyle());
	// The range comes before the value: a new Qt slider ends at 99 and would cut 100 down to 99.
	slider_->setRange(0, 100);
	slider_->setValue(100);
	slider_->setOrientation(Qt::Horizontal);
	slider_->setTickPosition(QSlider::NoTicks);
	slider_->setCursor(Qt::PointingHandCursor);

	lb_num_ = new QLabel(this);
	lb_num_->setObjectName("lb_num");
	lb_num_->setGeometry(216, 1, 18, 14);
	lb_num_->setText("0");

	setProperty(kType, 1);
	// Binds on_slider_valueChanged by object name, so the name "slider" must be set by now and
	// must not change. Being last, it keeps the start values above from reaching the slot.
	QMetaObject::connectSlotsByName(this);
}

bool BeautyParamCommonCtrlWgt::IsRetouch() const
{
	return property(kType).toInt() == 1;
}

void BeautyParamCommonCtrlWgt::SetIcon(const QString &icon)
{
	btn_icon_->setStyleSheet(QString("border:none;border-image:url(%1);").arg(icon));
}

void BeautyParamCommonCtrlWgt::MoveSlider(int position)
{
	// The slider emits nothing if it already stands at the position, so the number is written
	// separately. On a new row, moving to 100 would otherwise leave the "0" in place.
	slider_->setValue(position);
	lb_num_->setText(QString::number(position));
}

void BeautyParamCommonCtrlWgt::InitParam(const cJSON *item, const QString &icon)
{
	// The mode is set before the slider moves, because the slot chooses its branch by it.
	setProperty(kType, 1);
	SetIcon(icon);
	if (!item)
		return;
	// Each member is optional, and one that is absent keeps what an earlier call stored.
	if (cJSON_HasObjectItem(item, "name")) {
		name_ = BeautyJsonText(item, "name");
		lb_name_->setText(name_);
	}
	if (cJSON_HasObjectItem(item, "id"))
		id_ = BeautyJsonText(item, "id");
	if (cJSON_HasObjectItem(item, "key"))
		key_ = BeautyJsonText(item, "key");
	if (cJSON_HasObjectItem(item, "defaultValue"))
		defaultValue_ = BeautyJsonNumber(item, "defaultValue");
	if (cJSON_HasObjectItem(item, "min"))
		min_ = BeautyJsonNumber(item, "min");
	if (cJSON_HasObjectItem(item, "max"))
		max_ = BeautyJsonNumber(item, "max");
	if (cJSON_HasObjectItem(item, "value"))
		value_ = BeautyJsonNumber(item, "value");
	// Moves only after every field is read, since a real move sends key_ and a value computed from
	// min_ and max_ to the model.
	MoveSlider(BeautySliderPosition(value_, min_, max_));
}

void BeautyParamCommonCtrlWgt::InitIntensity(const QString &name, int position,
					     const QString &icon)
{
	setProperty(kType, 2);
	MoveSlider(position);
	SetIcon(icon);
	name_ = name;
	lb_name_->setText(name);
}

// A mode 1 row answers 0 whatever its slider shows.
int BeautyParamCommonCtrlWgt::GetSliderValue() const
{
	return IsRetouch() ? 0 : slider_->value();
}

void BeautyParamCommonCtrlWgt::SetSliderValue(int position)
{
	if (!IsRetouch())
		MoveSlider(position);
}

void BeautyParamCommonCtrlWgt::Reset()
{
	if (!IsRetouch())
		return;
	value_ = defaultValue_;
	// If the slider really moves, the slot writes the default to the model; if it already stands
	// there, this row writes nothing.
	MoveSlider(BeautySliderPosition(value_, min_, max_));
}

void BeautyParamCommonCtrlWgt::on_slider_valueChanged(int value)
{
	ShowBeautyOffNotice();
	lb_num_->setText(QString::number(value));
	if (IsRetouch()) {
		// The value is read back from the whole-number slider position, replacing the one
		// configured or set by Reset.
		value_ = BeautySliderValue(value, min_, max_);
		Singleton<BeautySetting>::get_instance().SetBeauty(key_.toStdString(),
								    static_cast<float>(value_));
	} else {
		emit signal_slider_value_changed(value);
	}
}
