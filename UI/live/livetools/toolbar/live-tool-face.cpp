/* The live tools' icon and caption labels. */
#include "live-tool-face.h"

#include <QLabel>
#include <QVBoxLayout>

/* The icons live in this static library: their registration is pulled in by name. */
static void InitToolbarResources()
{
	Q_INIT_RESOURCE(toolbar);
}

LiveToolFace::LiveToolFace(QWidget *host, const QString &caption, const QString &icon, int spacing)
    : icon_(icon)
{
	InitToolbarResources();
	host->setAttribute(Qt::WA_StyledBackground);
	host->setStyleSheet(
	    QString("%1{background:transparent;}").arg(host->metaObject()->className()));

	icon_label_ = new QLabel(host);
	icon_label_->setObjectName("toolIcon");
	icon_label_->setFixedSize(40, 40);
	icon_label_->setAlignment(Qt::AlignCenter);
	icon_label_->setCursor(Qt::PointingHandCursor);

	caption_label_ = new QLabel(caption, host);
	caption_label_->setObjectName("toolCaption");
	caption_label_->setTextFormat(Qt::PlainText);
	caption_label_->setFixedSize(52, 25);
	caption_label_->setAlignment(Qt::AlignCenter);
	caption_label_->setCursor(Qt::PointingHandCursor);

	auto *layout = new QVBoxLayout(host);
	layout->setContentsMargins(0, 10, 0, 0);
	layout->setSpacing(spacing);
	layout->addStretch();
	layout->addWidget(icon_label_, 0, Qt::AlignHCenter);
	layout->addWidget(caption_label_, 0, Qt::AlignHCenter);
	layout->addStretch();
	Apply();
}

void LiveToolFace::SetIcon(const QString &icon)
{
	icon_ = icon;
	Apply();
}

void LiveToolFace::SetText(const QString &caption)
{
	caption_label_->setText(caption);
}

void LiveToolFace::SetActive(bool active)
{
	state_.SetActive(active);
	Apply();
}

void LiveToolFace::Enter()
{
	state_.Enter();
	Apply();
}

void LiveToolFace::Leave()
{
	state_.Leave();
	Apply();
}

void LiveToolFace::Apply()
{
	const ToolLook look = state_.Look();
	icon_label_->setStyleSheet(ToolIconStyle(look, icon_));
	caption_label_->setStyleSheet(ToolCaptionStyle(look));
}
