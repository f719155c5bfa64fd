/* The link panel's seat cards. */
#include "link-preview.h"

#include "link-seat-walk.h"
#include "link-service-calls.h"
#include "menu.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace
{

// Implements a seat card as a square video area with the seat number and waiting caption laid out
// inside it. User id 0 marks a free seat: SetWaiting restores that state, and the panel assigns an
// id when a guest arrives. The context menu sends the removal order off the interface thread, and
// its answer frees the card only if the same guest still holds it.
const char *const kWaitingStyle = "background-color:rgba(0,0,0,0.1);border-radius:1px;opacity:0.1;";

} // namespace

CWndLinkPreview::CWndLinkPreview(QWidget *parent) : QWidget(parent)
{
	// The area is not in a layout of the card, because paintEvent sets its geometry. Number and
	// caption are its children, so hiding the area hides them too.
	video_area_ = new QLabel(this);
	video_area_->setObjectName("linkVideoArea");
	video_area_->setStyleSheet(kWaitingStyle);
	number_ = new QLabel(video_area_);
	number_->setAlignment(Qt::AlignCenter);
	caption_ = new QLabel(QString::fromUtf8("等待连线"), video_area_);
	caption_->setAlignment(Qt::AlignCenter);
	auto *layout = new QVBoxLayout(video_area_);
	layout->addStretch();
	layout->addWidget(number_, 0, Qt::AlignHCenter);
	layout->addWidget(caption_, 0, Qt::AlignHCenter);
	layout->addStretch();

	menu_ = new Menu(this);
	QAction *out = menu_->addAction(QString::fromUtf8("下线"));
	connect(out, &QAction::triggered, this, &CWndLinkPreview::on_action_clicked);

	// Equal stretch in both directions lets the cards of a grid share the space evenly.
	QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	policy.setHorizontalStretch(1);
	policy.setVerticalStretch(1);
	setSizePolicy(policy);
}

void CWndLinkPreview::SetSeatNumber(int number)
{
	number_->setText(QString::number(number));
}

void CWndLinkPreview::SetNumberStyle(const QString &style)
{
	number_->setStyleSheet(style);
}

void CWndLinkPreview::SetCaptionStyle(const QString &style)
{
	caption_->setStyleSheet(style);
}

void CWndLinkPreview::SetLabelsVisible(bool visible)
{
	video_area_->setVisible(visible);
	number_->setVisible(visible);
	caption_->setVisible(visible);
}

void CWndLinkPreview::SetLinked(bool linked)
{
	number_->setVisible(!linked);
	caption_->setVisible(!linked);
}

void CWndLinkPreview::SetWaiting()
{
	user_id_ = 0;
	SetLinked(false);
	// Removes the last guest's head image, which the panel sets as this label's pixmap.
	video_area_->clear();
	video_area_->setStyleSheet(kWaitingStyle);
}

void CWndLinkPreview::on_action_clicked()
{
	/* The card waits for the service's answer without a second order. */
	setEnabled(false);
	const std::string id = QString::number(user_id_).toStdString();
	// Kept from the moment of the click: if guest 7 is ordered off and the seat holds 9 when the
	// answer comes, 9 stays.
	const uint32_t user = user_id_;
	RunLinkCall<bool>(
	    this,
	    [id]() {
		    return OrderLinkGuestOut(DefaultLinkGuestService(), id) ==
			   LinkGuestResult::Sent;
	    },
	    [this, user](const bool &sent) {
		    // Enabled again whatever the outcome, so a failed order can be repeated; the guest
		    // then stays on the card.
		    setEnabled(true);
		    /* The seat may have gone to someone else meanwhile. */
		    if (sent && user_id_ == user)
			    SetWaiting();
	    });
}

void CWndLinkPreview::mousePressEvent(QMouseEvent *event)
{
	if (event->button() == Qt::RightButton)
		menu_->exec(event->globalPos());
	QWidget::mousePressEvent(event);
}

void CWndLinkPreview::paintEvent(QPaintEvent *event)
{
	/* The pusher draws into the area's native window: it stays square. */
	const int side = std::min(width(), height());
	// In a card of 120 by 100 the area becomes 100 by 100 at the top left. Testing the size first
	// avoids setting the geometry on every repaint.
	if (video_area_->size() != QSize(side, side))
		video_area_->setGeometry(0, 0, side, side);
	QWidget::paintEvent(event);
}
