/* The beauty pages' shared form pieces. */
#include "beauty-page-form.h"

#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

// Builds the widget pieces that pages put together, with the larger pieces using the smaller ones:
// a choice section contains two column layouts and a scroll area. Object names matter throughout,
// because the style sheets select by them. A title style is passed in as bare declarations and
// gets its selector here.
QVBoxLayout *BeautyColumnLayout(QWidget *owner, const char *name, int spacing)
{
	auto *layout = new QVBoxLayout(owner);
	layout->setObjectName(name);
	layout->setSpacing(spacing);
	layout->setContentsMargins(0, 0, 0, 0);
	return layout;
}

QScrollArea *BeautyScrollArea(QWidget *parent, const char *name)
{
	auto *scroll = new QScrollArea(parent);
	scroll->setObjectName(name);
	scroll->setFrameShape(QFrame::NoFrame);
	scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// The content follows the viewport's size, so the geometry it is given is only a start. With
	// the bars off it still scrolls by mouse wheel.
	scroll->setWidgetResizable(true);
	return scroll;
}

QWidget *BeautyParamArea(QWidget *parent, int height, const char *titleStyle)
{
	auto *param = new QWidget(parent);
	param->setObjectName("widget_param");
	param->setFixedHeight(height);
	param->setStyleSheet(QString("#lb_param_title{%1}").arg(titleStyle));
	auto *title = new QLabel(QString::fromUtf8("参数调整"), param);
	title->setObjectName("lb_param_title");
	title->setGeometry(10, 0, 66, 14);
	return param;
}

QWidget *BeautyChoiceSection(QWidget *parent, const BeautyChoiceSectionSpec &spec,
			     const char *titleStyle, QWidget **host)
{
	auto *section = new QWidget(parent);
	section->setObjectName(spec.section);
	// The three-argument form fills all the markers in one pass, so a percent sign inside one of
	// the texts is not taken for a marker.
	section->setStyleSheet(QString("#%1{%2}#%3{background-color:#26232c;}")
				   .arg(spec.title, titleStyle, spec.content));
	QVBoxLayout *column = BeautyColumnLayout(section, "verticalLayout_2", 0);
	auto *title = new QLabel(QString::fromUtf8(spec.text), section);
	title->setObjectName(spec.title);
	title->setFixedHeight(14);
	title->setIndent(11);
	column->addWidget(title);
	QScrollArea *scroll = BeautyScrollArea(section, spec.scroll);
	auto *content = new QWidget;
	content->setObjectName(spec.content);
	content->setGeometry(0, 0, 240, spec.contentHeight);
	QVBoxLayout *contentColumn = BeautyColumnLayout(content, "verticalLayout_3", 0);
	*host = new QWidget(content);
	(*host)->setObjectName(spec.host);
	contentColumn->addWidget(*host);
	contentColumn->addItem(new QSpacerItem(20, spec.spacerHeight, QSizePolicy::Minimum,
					       QSizePolicy::Expanding));
	// The content already has its layout here, as QScrollArea requires, and the scroll area takes
	// ownership of it.
	scroll->setWidget(content);
	column->addWidget(scroll);
	return section;
}
