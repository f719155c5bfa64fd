/* The live tools' icon and caption labels. */
#include "live-tool-face.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

// Lays out an icon label above a caption label in a host widget and keeps their style sheets in
// step with the tool's state. Pointer and active changes go to state_, then Apply() turns the
// resulting look and the current icon into both sheets. Caption text and height bypass Apply(), as
// neither is part of a sheet.
static constexpr int kIconSize = 40;
static constexpr int kCaptionHeight = 25;
/* An 11 px caption's line. */
static constexpr int kMinCaptionHeight = 16;
static constexpr int kTopMargin = 10;

/* The icons live in this static library: their registration is pulled in by name. */
static void InitToolbarResources()
{
	// The macro declares the resource's init function itself, so it has to be used outside any
	// namespace.
	Q_INIT_RESOURCE(toolbar);
}

LiveToolFace::LiveToolFace(QWidget *host, const QString &caption, const QString &icon, int spacing)
    : icon_(icon), spacing_(spacing)
{
	InitToolbarResources();
	host->setAttribute(Qt::WA_StyledBackground);
	// The rule names the host's own class, so it does not reach the two labels. A plain QLabel
	// selector would, and CWndLiveToolItem is itself a QLabel.
	host->setStyleSheet(
	    QString("%1{background:transparent;}").arg(host->metaObject()->className()));

	icon_label_ = new QLabel(host);
	icon_label_->setObjectName("toolIcon");
	icon_label_->setFixedSize(kIconSize, kIconSize);
	icon_label_->setAlignment(Qt::AlignCenter);
	icon_label_->setCursor(Qt::PointingHandCursor);

	caption_label_ = new QLabel(caption, host);
	caption_label_->setObjectName("toolCaption");
	caption_label_->setTextFormat(Qt::PlainText);
	caption_label_->setFixedSize(52, kCaptionHeight);
	caption_label_->setAlignment(Qt::AlignCenter);
	caption_label_->setCursor(Qt::PointingHandCursor);

	layout_ = new QVBoxLayout(host);
	layout_->setContentsMargins(0, kTopMargin, 0, 0);
	layout_->setSpacing(spacing);
	// This stretch and the one at the end share spare height equally, which centres the pair below
	// the top margin.
	layout_->addStretch();
	layout_->addWidget(icon_label_, 0, Qt::AlignHCenter);
	layout_->addWidget(caption_label_, 0, Qt::AlignHCenter);
	layout_->addStretch();
	Apply();
}

// Height 60 with spacing 0 leaves room 20: the top margin becomes 0 and the caption 20, and 40 +
// 20 fills the host. Height 80 leaves room 40: margin 10, caption 25 and 5 to spare. Under 56 with
// spacing 0 the 16 px minimum holds and the content needs more than the host has.
void LiveToolFace::FitHeight(int height)
{
	const int room = height - kIconSize - spacing_;
	const int top = std::min(kTopMargin, std::max(0, room - kCaptionHeight));
	const int caption = std::min(kCaptionHeight, std::max(kMinCaptionHeight, room - top));
	layout_->setContentsMargins(0, top, 0, 0);
	caption_label_->setFixedHeight(caption);
}

void LiveToolFace::SetIcon(const QString &icon)
{
	// The icon's path is part of the icon label's sheet, so the sheet has to be built again.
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
