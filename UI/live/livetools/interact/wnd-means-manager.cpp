/* The interactive-play pop-up. */
#include "wnd-means-manager.h"

#include "live-dialog-style.h"
#include "media-log.h"
#include "seams/vote-companion-seam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

/* Q_INIT_RESOURCE must be used outside any namespace. */
static void InitMeansResources()
{
	// Names the resource set explicitly, so that its registration is linked in even when the
	// linker would drop it from a static library.
	Q_INIT_RESOURCE(interact);
}

CWndMeansManager::CWndMeansManager(QWidget *parent) : ArrowWidget(parent)
{
	InitMeansResources();
	SetTitle(QString::fromUtf8("互动玩法"),
		 "font-size:13px;font-family:微软雅黑;font-weight:400;line-height:18px;"
		 "color:rgba(93,92,111,1);");

	content_ = new QWidget(this);
	layout_ = new QVBoxLayout(content_);
	layout_->setContentsMargins(15, 0, 0, 0);
	// Created without a parent; adding it to layout_ makes it a child of content_, which deletes
	// it together with the pop-up.
	banner_ = new QPushButton;
	banner_->setObjectName("vote_banner");
	banner_->setFixedSize(213, 80);
	banner_->setCursor(Qt::PointingHandCursor);
	banner_->setStyleSheet("QPushButton{border-image:url(:/UI/images/UI/banner.png);"
			       "background:transparent;border-radius:3px;}");
	auto *caption = new QLabel(QString::fromUtf8("计数器"));
	caption->setObjectName("vote_caption");
	caption->setFixedSize(238, 15);
	caption->setAlignment(Qt::AlignCenter);
	caption->setStyleSheet(DialogTextStyle(14, 15, "51,51,51,1", "0,0,0,0", true));
	layout_->addWidget(banner_);
	layout_->addWidget(caption, 0, Qt::AlignHCenter);
	// Takes up the spare height, so the banner and its caption stay together at the top.
	layout_->addStretch();
	auto *row = new QHBoxLayout;
	row->setContentsMargins(0, 0, 0, 0);
	row->addWidget(content_);
	AddLayout(row);

	setFixedSize(258, 150);
	// Without tracking, Qt delivers mouse moves to this widget only while a button is held down.
	setMouseTracking(true);
	connect(banner_, &QPushButton::clicked, this, &CWndMeansManager::on_vote_clicked);
}

// Runs on each banner click. The seam's result decides the rest: on false the method ends without
// posting the event and shows nothing itself. The banner is not disabled in between.
void CWndMeansManager::on_vote_clicked()
{
	/* Counted only for a companion that really started. */
	if (VoteCompanionSeamSlot::Get().StartCompanionWithoutSettings())
		Singleton<zub_media_log>::get_instance().PushEvent("add_scaler", "scaler");
}
