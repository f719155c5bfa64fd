/* One row of the local play list. */
#include "wnd-video-item.h"

#include "live-dialog-style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Lays out one fixed-size cell: a picture area on top, then a line for the name and one for the
// duration. A grey button lies over the picture and takes the clicks, which go to on_open_clicked.
// The strings are used once, while the widgets are built.
WndVideoItem::WndVideoItem(const QString &name, const QString &duration, const QString &thumbnail,
			   QWidget *parent)
	: QWidget(parent)
{
	InitUI(name, duration, thumbnail);
}

static QLabel *RowLabel(const QString &text, const char *object_name)
{
	auto *label = new QLabel(text);
	label->setObjectName(object_name);
	// Left to itself QLabel guesses the format and would draw a name containing markup as rich
	// text.
	label->setTextFormat(Qt::PlainText);
	label->setFixedSize(90, 15);
	label->setStyleSheet(DialogTextStyle(12, 400, "212,212,212,0.9", "0,0,0,0", true));
	return label;
}

void WndVideoItem::InitUI(const QString &name, const QString &duration, const QString &thumbnail)
{
	// The height is used up exactly: 60 for the picture and 15 for each label, with no spacing.
	setFixedSize(90, 90);
	setAttribute(Qt::WA_StyledBackground);
	setStyleSheet("background-color:rgba(0,0,0,0)");

	m_thumbnailButton = new QPushButton;
	m_thumbnailButton->setObjectName("thumbnail");
	m_thumbnailButton->setFixedSize(90, 60);
	m_thumbnailButton->setStyleSheet(QString("image: url(%1)").arg(thumbnail));
	m_greyButton = new QPushButton;
	m_greyButton->setObjectName("grey");
	m_greyButton->setFixedSize(90, 60);
	m_greyButton->setStyleSheet(
	    "QPushButton{background-color:rgba(84,84,84,1);border-radius:2px;}"
	    "QPushButton:hover{background-color:rgba(84,84,84,1);border-radius:1px;}"
	    "QPushButton:pressed{background-color:rgba(84,84,84,1);border-radius:1px;}");
	// With equal sizes and no margins the grey button covers the thumbnail button completely, so
	// only its click is connected.
	auto *grey_layout = new QVBoxLayout(m_thumbnailButton);
	grey_layout->setContentsMargins(0, 0, 0, 0);
	grey_layout->addWidget(m_greyButton);

	m_nameLabel = RowLabel(name, "name");
	m_durationLabel = RowLabel(duration, "duration");

	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addWidget(m_thumbnailButton);
	layout->addWidget(m_nameLabel);
	layout->addWidget(m_durationLabel);

	connect(m_greyButton, &QPushButton::clicked, this, &WndVideoItem::on_open_clicked);
}

void WndVideoItem::on_open_clicked() {}
