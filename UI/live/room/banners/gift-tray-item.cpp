/* A gift banner row: its form, its three animations, its hold timer and the fields the
 * dispatch worker shares with the interface thread. */
#include "gift-tray-item.h"

#include "common-tools.h"
#include "gift-tray-clock.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTimer>

/* Q_INIT_RESOURCE names a function of the global namespace. */
static void InitGiftBannerResources()
{
	// Registers the compiled-in images, which a resource set linked from a static library needs
	// before its ":/res" paths resolve. It runs for each row built; repeating it is harmless.
	Q_INIT_RESOURCE(gift_banners);
}

namespace
{

// Nominal milliseconds: each duration passes through Scaled before it reaches a timer or an
// animation.
constexpr int kLargeHoldMs = 7000;
constexpr int kHoldMs = 3000;
constexpr int kSlideMs = 1000;
constexpr int kFadeMs = 1000;
constexpr int kCountMs = 300;
// Equals the width of label_Name and label_Send, so an elided text fits its label; change them
// together.
constexpr int kTextWidth = 105;

QLabel *Label(QWidget *parent, const char *name, const QRect &rect, const QString &text,
	      const char *style)
{
	auto *label = new QLabel(parent);
	label->setObjectName(name);
	label->setGeometry(rect);
	label->setText(text);
	if (style)
		label->setStyleSheet(style);
	return label;
}

/* Nicknames and gift texts come from viewers: shown as plain text, never as markup. */
void SetElided(QLabel *label, const std::string &text)
{
	// The style sheet's font is applied only on polishing. Measured earlier, the text would be cut
	// to the width of the default font.
	label->ensurePolished();
	label->setText(QFontMetrics(label->font())
			   .elidedText(QString::fromStdString(text), Qt::ElideRight, kTextWidth));
}

} // namespace

GiftTrayItem::GiftTrayItem(int row, QWidget *parent) : QWidget(parent), m_row(row)
{
	InitGiftBannerResources();
	BuildForm();
}

void GiftTrayItem::BuildForm()
{
	setObjectName("GiftTrayItem");
	setWindowTitle("Form");
	resize(326, 56);
	widget = new QWidget(this);
	widget->setObjectName("widget");
	widget->setGeometry(0, 0, 226, 56);
	// The tray image is set later as the palette's Window brush, which is painted only because the
	// widget fills its own background.
	widget->setAutoFillBackground(true);
	label_Head = Label(widget, "label_Head", QRect(6, 6, 44, 44), "Head", nullptr);
	label_Name = Label(widget, "label_Name", QRect(58, 6, 105, 25), QString::fromUtf8("用户名"),
			   "font-family:\"Microsoft YaHei\";font-size:18px;font-weight:600;"
			   "color:rgba(255,255,255,255);");
	label_Send = Label(widget, "label_Send", QRect(58, 30, 105, 20), QString(),
			   "font-family:\"Microsoft YaHei\";font-size:14px;"
			   "color:rgba(255,255,255,0.8);");
	label_Gift = Label(widget, "label_Gift", QRect(170, 8, 44, 44), "Gift", nullptr);
	// A child of the row, not of the 226 pixel wide widget, which would clip it. Moved 15 to the
	// right by its animation, it ends at 230 + 80 + 15 = 325, just inside the row's 326.
	label_Count = Label(this, "label_Count", QRect(230, 13, 80, 30), "x",
			    "font-family:\"Microsoft YaHei\";font-size:22px;font-weight:600;"
			    "color:rgba(255,255,255,255);");
	label_Name->setTextFormat(Qt::PlainText);
	label_Send->setTextFormat(Qt::PlainText);
	label_Count->setTextFormat(Qt::PlainText);
}

void GiftTrayItem::InitAnimation()
{
	m_animationState = kBuilt;
	m_homeRect = geometry();
	m_parkedRect = m_homeRect;
	m_parkedRect.setLeft(-m_homeRect.width());

	const int width = m_homeRect.width();
	m_showAnimation = new QPropertyAnimation(this, "geometry", this);
	m_showAnimation->setDuration(GiftBanners::Scaled(kSlideMs));
	// The offset cancels the home x, so the slide starts one full width left of the parent's edge.
	// With a home x of 0 and a width of 326 it runs from -326, overshoots to 32 at 90% of the time
	// and settles back at 0.
	m_showAnimation->setKeyValueAt(0, m_homeRect.translated(-width - m_homeRect.x(), 0));
	m_showAnimation->setKeyValueAt(0.9, m_homeRect.translated(int(width * 0.1) - m_homeRect.x(), 0));
	m_showAnimation->setKeyValueAt(1, m_homeRect);

	m_opacity = new QGraphicsOpacityEffect(this);
	m_opacity->setOpacity(1);
	setGraphicsEffect(m_opacity);
	m_hideAnimation = new QPropertyAnimation(m_opacity, "opacity", this);
	m_hideAnimation->setDuration(GiftBanners::Scaled(kFadeMs));
	m_hideAnimation->setStartValue(1.0);
	m_hideAnimation->setEndValue(0.0);
	m_hideAnimation->setEasingCurve(QEasingCurve::InOutQuad);

	const QRect count = label_Count->geometry();
	m_textAnimation = new QPropertyAnimation(label_Count, "geometry", this);
	m_textAnimation->setDuration(GiftBanners::Scaled(kCountMs));
	// The count drops into place from 15 right and 25 above: from (245, -12) to (230, 13). The end
	// value is the label's place in the form, so this must be read before any animation moves it.
	m_textAnimation->setStartValue(count.translated(15, -25));
	m_textAnimation->setEndValue(count);
	m_textAnimation->setEasingCurve(QEasingCurve::InOutQuad);

	// A repeating timer: onTiemOut has to stop it, and calling start() while it runs begins the
	// hold anew.
	m_holdTimer = new QTimer(this);
	connect(m_showAnimation, &QPropertyAnimation::finished, this,
		&GiftTrayItem::onGiftShowAnimationFinished);
	connect(m_hideAnimation, &QPropertyAnimation::finished, this,
		&GiftTrayItem::onGiftHideAnimationFinished);
	connect(m_textAnimation, &QPropertyAnimation::finished, this,
		&GiftTrayItem::onTextAnimationFinished);
	connect(m_holdTimer, &QTimer::timeout, this, &GiftTrayItem::onTiemOut);
}

void GiftTrayItem::SetGiftTray(std::shared_ptr<GiftTray> tray, bool bContinueGift)
{
	// Marks the row taken before anything else changes. The new entry must be stored before
	// UpdateTray is queued, because that slot reads it back from the row.
	m_busy = true;
	// Taken before the move below, which leaves tray null.
	const int bannerClass = GiftBanners::BannerClassOf(*tray);
	{
		std::lock_guard<std::mutex> lock(m_trayMutex);
		m_tray = std::move(tray);
	}
	m_rowClass = bannerClass;
	m_setTime = GiftBanners::TickCount();
	// Widgets may be touched only on the interface thread, so the call is queued. The slot is
	// found by its name at run time: renaming UpdateTray or changing its parameter breaks this
	// without a compile error.
	QMetaObject::invokeMethod(this, "UpdateTray", Qt::QueuedConnection,
				  Q_ARG(bool, bContinueGift));
}

GiftBanners::RowSnapshot GiftTrayItem::Snapshot() const
{
	GiftBanners::RowSnapshot snapshot;
	snapshot.busy = m_busy;
	snapshot.rowClass = m_rowClass;
	snapshot.setTime = m_setTime;
	snapshot.animationState = m_animationState;
	// The copied pointer keeps the entry alive for the dispatch pass even if the fade-out ends
	// meanwhile and resets m_tray.
	snapshot.shown = ShownTray();
	return snapshot;
}

std::shared_ptr<GiftTray> GiftTrayItem::ShownTray() const
{
	std::lock_guard<std::mutex> lock(m_trayMutex);
	return m_tray;
}

void GiftTrayItem::UpdateTray(bool bContinueGift)
{
	const std::shared_ptr<GiftTray> tray = ShownTray();
	// The end of a fade-out may have cleared the entry before this queued call ran.
	if (!tray)
		return;
	if (!m_showAnimation)
		InitAnimation();
	if (isHidden())
		show();
	if (bContinueGift) {
		// A combo keeps the row in place and its pictures and texts as they are. The hold restarts
		// with the interval that the fresh banner set, and the count is read from the new entry.
		m_textAnimation->stop();
		m_holdTimer->start();
		StartTextAnimation();
		return;
	}
	SetTrayContent(*tray);
	// The hold includes the entrance: of 3000 ms, the slide takes 1000 and the count 300, which
	// leaves about 1700 ms at rest before the fade; a large banner rests about 5700 ms.
	m_holdTimer->setInterval(
	    GiftBanners::Scaled(m_rowClass == GiftBanners::kLarge ? kLargeHoldMs : kHoldMs));
	m_holdTimer->start();
	// start() does nothing on a running animation, so it is stopped first to play from the
	// beginning.
	m_showAnimation->stop();
	m_showAnimation->start();
	m_animationState = kSlidingIn;
}

void GiftTrayItem::SetTrayContent(const GiftTray &tray)
{
	const QString background =
	    QString(":/res/images/gift_tray/%1.png").arg(tray.trayEffect);
	// The path last shown is remembered, so a row that gets the same picture again does not load
	// it again. The avatar and the gift picture below follow the same rule.
	if (background != m_background) {
		m_background = background;
		QPalette palette = widget->palette();
		palette.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(background)));
		widget->setPalette(palette);
	}
	const QString head = QString::fromStdString(tray.avatar);
	if (head != m_head) {
		m_head = head;
		label_Head->setPixmap(CommonTools::RoundedRectPixmap(head, QSize(44, 44), 22));
	}
	const QString gift = QString::fromStdString(tray.giftUrl);
	if (gift != m_gift) {
		m_gift = gift;
		label_Gift->setPixmap(QPixmap(gift).scaled(44, 44, Qt::IgnoreAspectRatio,
							   Qt::FastTransformation));
	}
	SetElided(label_Name, tray.nick);
	SetElided(label_Send, tray.text);
}

void GiftTrayItem::StartTextAnimation()
{
	const std::shared_ptr<GiftTray> tray = ShownTray();
	if (!tray)
		return;
	// Undoes whatever part of a fade has already been applied, so the count never arrives on a
	// half transparent row.
	m_opacity->setOpacity(1);
	label_Count->setText(QString("x%1").arg(tray->buyTime));
	m_textAnimation->start();
	m_animationState = kCountMoving;
}

void GiftTrayItem::StopTextAnimation()
{
	m_textAnimation->stop();
	m_animationState = kCountShown;
}

void GiftTrayItem::StartGiftAnimation()
{
	m_holdTimer->start();
	m_showAnimation->stop();
	m_showAnimation->start();
	m_animationState = kSlidingIn;
}

void GiftTrayItem::StopGiftAnimation()
{
	m_hideAnimation->stop();
	m_animationState = kShown;
}

void GiftTrayItem::onGiftShowAnimationFinished()
{
	// The slide's end starts the count, and the count's end sets kCountShown, so a fresh banner
	// can take a combo about 1300 ms after its start at the earliest.
	m_animationState = kShown;
	StartTextAnimation();
}

void GiftTrayItem::onTextAnimationFinished()
{
	// The dispatch pass extends a row only in this state and at least kComboWaitMs after it was
	// set; until then a matching entry stays in the queue.
	m_animationState = kCountShown;
}

void GiftTrayItem::onTiemOut()
{
	// Without this the repeating timer would fire again and replay the fade on a row already
	// parked.
	m_holdTimer->stop();
	m_hideAnimation->start();
	// From this state on, a large banner no longer holds back the next large entry, which may take
	// the other of the first two rows if that is idle.
	m_animationState = kFadingOut;
}

void GiftTrayItem::onGiftHideAnimationFinished()
{
	// The effect outlives the banner; left at 0, it would make the next slide-in invisible.
	m_opacity->setOpacity(1);
	setGeometry(m_parkedRect);
	{
		std::lock_guard<std::mutex> lock(m_trayMutex);
		// The entry is dropped while the row still counts as busy. Were m_busy and m_rowClass
		// cleared first, the worker could assign a new entry that this reset would then discard.
		m_tray.reset();
	}
	// The next fresh banner slides in without the old number, since its own count is set only
	// after the slide.
	label_Count->setText(QString());
	m_busy = false;
	m_rowClass = GiftBanners::kNone;
	m_animationState = kFadedOut;
	/* Parked and idle: the banner window goes once no row shows anything. */
	hide();
}
