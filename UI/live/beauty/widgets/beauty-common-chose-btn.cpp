/* The round choice button. */
#include "beauty-common-chose-btn.h"

#include "beauty-off-notice.h"
#include "beauty-round-icon.h"

#include <QDir>
#include <QLabel>
#include <QPainter>

namespace
{

// Draws a checkable button as a round picture with a name label under it. A toggle restyles the
// label and asks for a repaint, and the paint handler reads the checked state to decide on the
// ring.
const char kNameUnchecked[] = "font-family:\"Microsoft YaHei\";font-size:12px;color:#66616d;";
const char kNameChecked[] = "font-family:\"Microsoft YaHei\";font-size:12px;"
			    "color:rgba(255,255,255,150);font-weight:400;";

} // namespace

BeautyCommonChoseBtn::BeautyCommonChoseBtn(const QString &name, const QString &id,
					   const QString &key, const QString &icon,
					   QWidget *parent)
    : QPushButton(parent), name_(name), id_(id), key_(key), icon_(icon)
{
	setCursor(Qt::PointingHandCursor);
	setFixedSize(50, 65);
	setCheckable(true);
	name_label_ = new QLabel(this);
	name_label_->setGeometry(0, 51, 50, 14);
	name_label_->setAlignment(Qt::AlignCenter);
	name_label_->setStyleSheet(kNameUnchecked);
	name_label_->setText(name);
	connect(this, &QPushButton::toggled, this, &BeautyCommonChoseBtn::onToggled);
}

void BeautyCommonChoseBtn::onToggled(bool checked)
{
	// toggled also fires for setChecked and for the button that an exclusive group unchecks, so
	// the notice does not need a click.
	ShowBeautyOffNotice();
	name_label_->setStyleSheet(checked ? kNameChecked : kNameUnchecked);
	update();
}

void BeautyCommonChoseBtn::paintEvent(QPaintEvent *)
{
	// Without an icon path the ring is left out as well; the name still shows, being a child
	// label.
	if (icon_.isEmpty())
		return;
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing);
	if (isChecked()) {
		painter.setPen(QPen(QColor(38, 35, 44), 0));
		painter.setBrush(QColor(243, 42, 121, 204));
		painter.drawEllipse(0, 0, 50, 50);
		// Covering the 50-pixel disc with a 46-pixel one in the page's background colour leaves a
		// ring about 2 pixels wide.
		painter.setBrush(QColor(38, 35, 44));
		painter.drawEllipse(2, 2, 46, 46);
	}
	const QImage icon = BeautyRoundIcon(QDir::currentPath() + "/beauty_res" + icon_);
	if (!icon.isNull())
		painter.drawImage(4, 4, icon);
}
