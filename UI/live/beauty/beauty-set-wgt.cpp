/* The beauty panel window. */
#include "beauty-set-wgt.h"

#include "beauty-filter-wgt.h"
#include "beauty-makeup-wgt.h"
#include "beauty-param-wgt.h"
#include "beauty-setting.h"
#include "beauty-style-makeup-wgt.h"
#include "toast.h"

#include <cjson/cJSON.h>
#include <util/base.h>

#include <QButtonGroup>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{

// Builds the beauty panel: a row of four type buttons with an on/off switch, a stack of four pages
// below it and a reset button at the bottom. The constructor makes and names all widgets, connects
// the slots by those names, and last reads the configuration file, whose sections go to the pages.
// The on/off state lives in the shared BeautySetting model, and the switch only mirrors it.
// Closing hides the panel and has the model save its configuration.
const char kToolTipStyle[] = "QToolTip{border:none;background-color:#342d3d;color:#b9b7bc;"
			     "font-size:12px;font-family:\"Microsoft YaHei UI\";}";

// Placed by fixed coordinates, as the label row has no layout. The object name ties the button to
// the row's style sheet, and being checkable lets its :checked colour and the exclusive group
// work.
QPushButton *TypeButton(QWidget *parent, const char *name, const char *text, const QRect &at)
{
	auto *button = new QPushButton(QString::fromUtf8(text), parent);
	button->setObjectName(name);
	button->setGeometry(at);
	button->setCheckable(true);
	button->setCursor(Qt::PointingHandCursor);
	return button;
}

// The fixed height keeps the column layout from stretching the row, so spare height goes to the
// pages.
QWidget *FixedRow(QWidget *parent, const char *name, int height)
{
	auto *row = new QWidget(parent);
	row->setObjectName(name);
	row->setFixedHeight(height);
	return row;
}

} // namespace

// With no spacing between rows, the fixed parts take 36 + 2 + 13 + 8 + 36 + 16 = 111 of the
// starting height of 636, which leaves 525 for the pages.
BeautySetWgt::BeautySetWgt(QWidget *parent) : QWidget(parent)
{
	resize(240, 636);
	setWindowTitle("Form");
	setStyleSheet("QWidget#widget_main{background-color:#26232c;}");
	auto *form = new QVBoxLayout(this);
	form->setSpacing(0);
	form->setContentsMargins(0, 0, 0, 0);

	auto *main = new QWidget(this);
	main->setObjectName("widget_main");
	main->setStyleSheet("QWidget#widget_line{background-color:#342d3d;}");
	auto *column = new QVBoxLayout(main);
	column->setObjectName("verticalLayout_2");
	column->setSpacing(0);
	column->setContentsMargins(0, 0, 0, 16);
	form->addWidget(main);

	QWidget *label = FixedRow(main, "widget_label", 36);
	label->setStyleSheet(
	    "QPushButton#btn_beauty,QPushButton#btn_filter,QPushButton#btn_beauty_makeup,"
	    "QPushButton#btn_style_makeup{font-family:\"Microsoft YaHei\";font-size:13px;"
	    "color:#5c5a60;border:none;}"
	    "QPushButton#btn_beauty:checked,QPushButton#btn_filter:checked,"
	    "QPushButton#btn_beauty_makeup:checked,QPushButton#btn_style_makeup:checked{"
	    "color:rgba(250,206,111,1);font-weight:400;}"
	    "QPushButton#btn_close{border-image:url(:/beauty/images/beauty/close.png);}");
	// The order here gives the group ids 0 to 3 and must match the page order in
	// onBeautyTypeBtnGroupChanged. Each button starts where the one before it ends: 7 + 30 = 37,
	// 67, 97, and the last ends at 142, clear of the switch at 170.
	QPushButton *types[] = {
	    TypeButton(label, "btn_beauty", "美颜", QRect(7, 9, 30, 17)),
	    TypeButton(label, "btn_filter", "滤镜", QRect(37, 9, 30, 17)),
	    TypeButton(label, "btn_beauty_makeup", "美妆", QRect(67, 9, 30, 17)),
	    TypeButton(label, "btn_style_makeup", "风格妆", QRect(97, 9, 45, 17)),
	};
	btn_kai_guan_ = new QPushButton(label);
	btn_kai_guan_->setObjectName("btn_kai_guan");
	btn_kai_guan_->setGeometry(170, 8, 34, 20);
	btn_kai_guan_->setCheckable(true);
	btn_kai_guan_->setIconSize(QSize(80, 36));
	btn_kai_guan_->setCursor(Qt::PointingHandCursor);
	auto *close = new QPushButton(label);
	close->setObjectName("btn_close");
	close->setGeometry(210, 8, 20, 20);
	close->setCursor(Qt::PointingHandCursor);
	column->addWidget(label);

	column->addWidget(FixedRow(main, "widget_line", 2));
	column->addSpacing(13);
	stacked_widget_content_ = new QStackedWidget(main);
	stacked_widget_content_->setObjectName("stacked_widget_content");
	// The pages are made without a parent; addWidget below hands them to the stack, which then
	// owns them.
	page_beauty_ = new BeautyParamWgt;
	page_beauty_->setObjectName("page_beauty");
	page_filter_ = new BeautyFilterWgt;
	page_filter_->setObjectName("page_filter");
	page_beauty_makeup_ = new BeautyMakeUpWgt;
	page_beauty_makeup_->setObjectName("page_beauty_makeup");
	page_style_makeup_ = new BeautyStyleMakeUpWgt;
	page_style_makeup_->setObjectName("page_style_makeup");
	for (QWidget *page : std::initializer_list<QWidget *>{page_beauty_, page_filter_,
							      page_beauty_makeup_,
							      page_style_makeup_})
		stacked_widget_content_->addWidget(page);
	column->addWidget(stacked_widget_content_);
	column->addSpacing(8);

	QWidget *bottom = FixedRow(main, "bottom_wgt", 36);
	bottom->setStyleSheet(
	    "QPushButton#btn_reset{background:#312e36;border:none;border-radius:18px;"
	    "font-family:\"Microsoft YaHei\";font-size:12px;color:#acabae;font-weight:500;}"
	    "QPushButton#btn_reset:hover{background:#403d46;}"
	    "QPushButton#btn_reset:pressed{background:#27242b;}");
	auto *reset = new QPushButton(QString::fromUtf8("重置"), bottom);
	reset->setObjectName("btn_reset");
	reset->setGeometry(40, 0, 160, 36);
	reset->setIcon(QIcon(":/beauty/images/beauty/beauty_param/reset.png"));
	reset->setIconSize(QSize(20, 20));
	reset->setCursor(Qt::PointingHandCursor);
	column->addWidget(bottom);

	type_group_ = new QButtonGroup(this);
	type_group_->setExclusive(true);
	for (int i = 0; i < 4; i++)
		type_group_->addButton(types[i], i);
	// The first button and page are set by hand, because idClicked reports only clicks and would
	// not bring them into step.
	types[0]->setChecked(true);
	stacked_widget_content_->setCurrentIndex(0);
	// Needs the object names set above: on_btn_close_clicked is matched to "btn_close". A renamed
	// button would lose both its slot and its style.
	QMetaObject::connectSlotsByName(this);
	connect(type_group_, &QButtonGroup::idClicked, this,
		&BeautySetWgt::onBeautyTypeBtnGroupChanged);
	// Comes last because it fills the pages and sets the switch, which must exist by then.
	InitBeautyConfig();
}

// Changes only the look of the switch, not the model. The tooltip style is added each time because
// setStyleSheet replaces the button's whole sheet.
void BeautySetWgt::SetSwitchLook(bool on)
{
	btn_kai_guan_->setChecked(on);
	btn_kai_guan_->setStyleSheet(
	    QString("QPushButton { border: none; border-image: "
		    "url(:/beauty/images/beauty/%1); } %2")
		.arg(on ? "kai-guan-kai.png" : "kai-guan-guan.png", kToolTipStyle));
	// The tip names what a click will do, so it is the opposite of the present state.
	btn_kai_guan_->setToolTip(QString::fromUtf8(on ? "点击关闭美颜" : "点击开启美颜"));
}

// Sets the switch from the model first, so it is right even when the file cannot be used. A file
// that does not open ends with error 0; invalid JSON or a missing "tavicast" object ends with
// error 1. In both cases the pages are given nothing.
void BeautySetWgt::InitBeautyConfig()
{
	BeautySetting &model = Singleton<BeautySetting>::get_instance();
	SetSwitchLook(model.enabled());
	blog(LOG_INFO, "------------------------");
	const std::string path = model.GetConfigPath();
	QFile file(QString::fromStdString(path));
	if (!file.open(QIODevice::ReadOnly)) {
		Singleton<Toast>::get_instance().Show(QString::fromUtf8("美颜初始化失败！Error: 0"));
		blog(LOG_ERROR, "美颜初始化失败！%s", path.c_str());
		return;
	}
	blog(LOG_INFO, "加载美颜配置文件:%s", path.c_str());
	cJSON *config = cJSON_Parse(file.readAll().constData());
	if (!config)
		blog(LOG_ERROR, "加载美颜配置文件失败，配置文件无效");
	// A failed parse needs no return of its own: cJSON lookups on null give null, the object test
	// then fails, and cJSON_Delete accepts null.
	const cJSON *tavicast = cJSON_GetObjectItemCaseSensitive(config, "tavicast");
	if (!cJSON_IsObject(tavicast)) {
		Singleton<Toast>::get_instance().Show(QString::fromUtf8("美颜初始化失败！Error: 1"));
		cJSON_Delete(config);
		return;
	}
	// Each section is optional, and a page whose section is absent is not called. The pointers
	// lead into the parsed tree, which is deleted below, so a page must not hold on to them.
	if (const cJSON *beauty = cJSON_GetObjectItemCaseSensitive(tavicast, "beauty"))
		page_beauty_->LoadParams(beauty);
	if (const cJSON *makeup = cJSON_GetObjectItemCaseSensitive(tavicast, "makeup"))
		page_beauty_makeup_->LoadMakeups(makeup);
	if (const cJSON *style = cJSON_GetObjectItemCaseSensitive(tavicast, "makeupStyle"))
		page_style_makeup_->LoadStyles(style);
	if (const cJSON *filter = cJSON_GetObjectItemCaseSensitive(tavicast, "filter"))
		page_filter_->LoadFilters(filter);
	cJSON_Delete(config);
	blog(LOG_ERROR, "加载美颜配置文件完成");
	blog(LOG_INFO, "------------------------");
}

// Turns the clicked button's id into its page: id 2, the third button, shows page_beauty_makeup_.
// Other ids are ignored.
void BeautySetWgt::onBeautyTypeBtnGroupChanged(int type)
{
	QWidget *pages[] = {page_beauty_, page_filter_, page_beauty_makeup_, page_style_makeup_};
	if (type >= 0 && type < 4)
		stacked_widget_content_->setCurrentWidget(pages[type]);
}

void BeautySetWgt::on_btn_kai_guan_clicked()
{
	BeautySetting &model = Singleton<BeautySetting>::get_instance();
	// Asks the model and not the button, since a checkable button has already flipped itself when
	// clicked arrives. If the model is on, the look is set to off and EnableBeauty gets false.
	const bool on = model.enabled();
	SetSwitchLook(!on);
	model.EnableBeauty(!on);
}

void BeautySetWgt::on_btn_close_clicked()
{
	// Only hidden, so the pages keep their state for the next time the panel is shown.
	hide();
	Singleton<BeautySetting>::get_instance().SaveConfig();
}

// Resets only the page on show; the other three and the on/off switch are not touched here.
void BeautySetWgt::on_btn_reset_clicked()
{
	QWidget *current = stacked_widget_content_->currentWidget();
	if (current == page_beauty_)
		page_beauty_->Reset();
	else if (current == page_beauty_makeup_)
		page_beauty_makeup_->Reset();
	else if (current == page_style_makeup_)
		page_style_makeup_->Reset();
	else if (current == page_filter_)
		page_filter_->Reset();
}
