/* The retouch page. */
#include "beauty-param-wgt.h"

#include "beauty-json.h"
#include "beauty-page-form.h"
#include "beauty-param-common-ctrl-wgt.h"
#include "beauty-setting.h"

#include <cjson/cJSON.h>

#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{

// Lays out a fixed table of slider rows in two titled sections and shows those that the loaded
// configuration names. The table and the row list share one index: the constructor creates a row
// per table entry, and loading uses the index to match an item and pick its icon. Slider moves are
// handled inside the rows, so the page itself only builds, loads, hides and resets them.
struct RowSpec {
	const char *object;
	const char *id;
	const char *key;
	const char *icon;
};

/* In layout order; the first kBasicRows are the basic section. */
const RowSpec kRows[] = {
    {"widget_mei_bai", "Beauty_beautyLive", "whiten", "mei-bai.png"},
    {"widget_mo_pi", "Beauty_beautyLive", "smooth", "mo-pi.png"},
    {"widget_shou_lian", "Reshape_ReshapeLive", "Internal_Deform_Overall", "shou-lian.png"},
    {"widget_da_yan", "Reshape_ReshapeLive", "Internal_Deform_Eye", "da_yan.png"},
    {"widget_xiao_lian", "Reshape_ReshapeLive", "Internal_Deform_Face", "xiao-lian.png"},
    {"widget_zhai_lian", "Reshape_ReshapeLive", "Internal_Deform_CutFace", "zhai-lian.png"},
    {"widget_shou_quan_gu", "Reshape_ReshapeLive", "Internal_Deform_Zoom_Cheekbone",
     "shou-quan-gu.png"},
    {"widget_shou_bi", "Reshape_ReshapeLive", "Internal_Deform_Nose", "shou-bi.png"},
    {"widget_chang_bi", "Reshape_ReshapeLive", "Internal_Deform_MovNose", "chang-bi.png"},
    {"widget_zui_xing", "Reshape_ReshapeLive", "Internal_Deform_ZoomMouth", "zui-xing.png"},
    {"widget_xia_ba", "Reshape_ReshapeLive", "Internal_Deform_Chin", "xia-ba.png"},
    {"widget_e_tou", "Reshape_ReshapeLive", "Internal_Deform_Forehead", "e-tou.png"},
    {"widget_hei_yan_quan", "Reshape_beauty4Items", "BEF_BEAUTY_REMOVE_POUCH",
     "hei-yan-quan.png"},
    {"widget_xia_he_gu", "Reshape_ReshapeLive", "Internal_Deform_Zoom_Jawbone",
     "xia-he-gu.png"},
    {"widget_fa_ling_wen", "Reshape_beauty4Items", "BEF_BEAUTY_SMILES_FOLDS",
     "fa-ling-wen.png"},
    {"widget_rui_hua", "Beauty_beautyLive", "sharp", "rui-hua.png"},
};
// Indexes 0 to 3 go to the basic section and 4 onwards to the advanced one, so a new table entry
// among the first four needs this number raised too.
const size_t kBasicRows = 4;

// The path is a Qt resource. The panel's images are registered by the time a row's constructor has
// asked for the slider style, which comes before any load.
QString IconOf(const RowSpec &spec)
{
	return QString(":/beauty/images/beauty/beauty_param/") + spec.icon;
}

// The label is created without a parent; it gets one when the layout that holds it becomes part of
// a widget's layout.
QLabel *SectionTitle(const char *name, const QString &text)
{
	auto *label = new QLabel(text);
	label->setObjectName(name);
	label->setFixedHeight(14);
	label->setIndent(9);
	return label;
}

} // namespace

BeautyParamWgt::BeautyParamWgt(QWidget *parent) : QWidget(parent)
{
	resize(242, 929);
	setWindowTitle("Form");
	QVBoxLayout *form = BeautyColumnLayout(this, "verticalLayout", 8);

	QScrollArea *scroll = BeautyScrollArea(this, "scroll_area_content");
	// These rules select by object name, so the names given below to the content widget and the
	// two titles must stay the same as here.
	scroll->setStyleSheet(
	    "#scroll_area_widget_contents{background-color:#26232c;}"
	    "#lb_base,#lb_senior{font-family:\"Microsoft YaHei\";font-size:13px;"
	    "color:rgba(255,255,255,230);font-weight:400;}");
	form->addWidget(scroll);

	auto *contents = new QWidget;
	contents->setObjectName("scroll_area_widget_contents");
	contents->setGeometry(0, 0, 242, 929);
	QVBoxLayout *sections = BeautyColumnLayout(contents, "verticalLayout_6", 22);

	auto *base = new QVBoxLayout;
	base->setObjectName("base_set_v_layout");
	base->setSpacing(12);
	base->addWidget(SectionTitle("lb_base", QString::fromUtf8("基础美颜")));
	auto *baseSet = new QWidget(contents);
	baseSet->setObjectName("widget_base_set");
	QVBoxLayout *baseRows = BeautyColumnLayout(baseSet, "verticalLayout_3", 14);
	base->addWidget(baseSet);
	sections->addLayout(base);

	auto *senior = new QVBoxLayout;
	senior->setObjectName("senior_set_v_layout");
	senior->setSpacing(12);
	QLabel *seniorTitle = SectionTitle("lb_senior", QString::fromUtf8("高级美颜"));
	seniorTitle->setMargin(0);
	senior->addWidget(seniorTitle);
	auto *seniorSet = new QWidget(contents);
	seniorSet->setObjectName("widget_senior_set");
	QVBoxLayout *seniorRows = BeautyColumnLayout(seniorSet, "verticalLayout_2", 14);
	senior->addWidget(seniorSet);
	sections->addLayout(senior);

	// Rows are appended in table order, which makes rows_[i] the row of kRows[i]; LoadParams
	// depends on that pairing.
	for (size_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); i++) {
		QWidget *section = i < kBasicRows ? baseSet : seniorSet;
		auto *row = new BeautyParamCommonCtrlWgt(section);
		row->setObjectName(kRows[i].object);
		row->setFixedSize(240, 16);
		(i < kBasicRows ? baseRows : seniorRows)->addWidget(row);
		rows_.push_back({row, false});
	}
	seniorRows->addItem(new QSpacerItem(20, 353, QSizePolicy::Minimum, QSizePolicy::Expanding));
	scroll->setWidget(contents);
	// An explicit hide survives the page itself being shown, so a row appears only after a load
	// has called show on it.
	HideAllParams();
}

void BeautyParamWgt::HideAllParams()
{
	for (Row &row : rows_)
		row.widget->hide();
}

void BeautyParamWgt::LoadParams(const cJSON *beauty)
{
	// Starting from all hidden drops the rows that the new array no longer names; a null or empty
	// array leaves no row visible.
	HideAllParams();
	const cJSON *item = nullptr;
	cJSON_ArrayForEach(item, beauty)
	{
		const QString id = BeautyJsonText(item, "id");
		const QString key = BeautyJsonText(item, "key");
		// Both texts must match because rows share ids: "whiten", "smooth" and "sharp" all belong
		// to "Beauty_beautyLive". A pair occurs once in the table, so the first match ends the
		// search, and a repeated item initialises the same row again.
		for (size_t i = 0; i < rows_.size(); i++) {
			if (id != kRows[i].id || key != kRows[i].key)
				continue;
			rows_[i].widget->show();
			rows_[i].bound = true;
			rows_[i].widget->InitParam(item, IconOf(kRows[i]));
			break;
		}
	}
}

void BeautyParamWgt::Reset()
{
	// A row that no load has bound has no configured default to return to, so it is skipped.
	for (Row &row : rows_)
		if (row.bound)
			row.widget->Reset();
	// A slider already at its default position sends no change to the model, so the model's list
	// is reset here whatever the rows did.
	Singleton<BeautySetting>::get_instance().ResetBeautyList();
}
