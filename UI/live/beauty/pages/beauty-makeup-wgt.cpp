/* The make-up page. */
#include "beauty-makeup-wgt.h"

#include "beauty-json.h"
#include "beauty-page-form.h"
#include "beauty-makeup-connon-ctrl-wgt.h"
#include "beauty-setting.h"

#include <cjson/cJSON.h>

#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{

// Builds a scrolling column with one section for each array entry whose key is in a fixed table.
// Loading throws the old sections away and creates new ones in array order, so the table filters
// the keys and supplies the icons but does not set the order. An expanding spacer is kept at the
// end of the column.
struct KindSpec {
	const char *key;
	const char *icon;
};

const KindSpec kKinds[] = {
    {"Internal_Makeup_Lips", "kou_hong.png"},     {"Internal_Makeup_Eye", "yan_zhuang.png"},
    {"Internal_Makeup_Blusher", "sai_hong.png"},  {"Internal_Makeup_Facial", "xiu_rong.png"},
    {"Internal_Makeup_Brow", "mei_mao.png"},      {"Internal_Makeup_Pupil", "mei_tong.png"},
};

} // namespace

BeautyMakeUpWgt::BeautyMakeUpWgt(QWidget *parent) : QWidget(parent)
{
	resize(240, 517);
	setWindowTitle("Form");
	QVBoxLayout *form = BeautyColumnLayout(this, "verticalLayout", 0);
	QScrollArea *scroll = BeautyScrollArea(this, "scroll_area");
	contents_ = new QWidget;
	contents_->setObjectName("scroll_area_widget_contents");
	contents_->setGeometry(0, 0, 240, 517);
	contents_->setStyleSheet("background-color: #26232c;");
	column_ = BeautyColumnLayout(contents_, "verticalLayout_2", 20);
	spacer_ = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
	column_->addItem(spacer_);
	scroll->setWidget(contents_);
	form->addWidget(scroll);
}

void BeautyMakeUpWgt::LoadMakeups(const cJSON *makeup)
{
	// removeItem hands the spacer back without deleting it, so the same object can go in again
	// once the old sections are gone.
	column_->removeItem(spacer_);
	for (BeautyMakeUpConnonCtrlWgt *section : sections_) {
		column_->removeWidget(section);
		delete section;
	}
	sections_.clear();
	column_->addItem(spacer_);

	const cJSON *element = nullptr;
	cJSON_ArrayForEach(element, makeup)
	{
		const QString key = BeautyJsonText(element, "key");
		for (const KindSpec &kind : kKinds) {
			if (key != kind.key)
				continue;
			auto *section = new BeautyMakeUpConnonCtrlWgt(contents_);
			section->SetMakeupData(
			    element, QString(":/beauty/images/beauty/beauty_makeup/") + kind.icon);
			// addWidget appends, so the spacer is moved behind each new section and keeps pushing
			// the sections to the top.
			column_->removeItem(spacer_);
			column_->addWidget(section);
			column_->addItem(spacer_);
			sections_.push_back(section);
			break;
		}
	}
}

void BeautyMakeUpWgt::Reset()
{
	for (BeautyMakeUpConnonCtrlWgt *section : sections_)
		section->Reset();
	// The model is cleared after the sections, so this call has the last word over anything their
	// resets changed in it.
	Singleton<BeautySetting>::get_instance().RemoveAllMakeup();
}
