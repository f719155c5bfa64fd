/* The user card window, its level badges and the one card of the process. */
#include "user-card-dlg.h"

#include "common-tools.h"
#include "picture-files.h"
#include "tavi-message-box.h"
#include "toast.h"
#include "user-card-rules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "util/base.h"

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function where it is
// used, and inside a namespace that declaration would not match the global one generated for the
// resource.
static void InitUserCardResources()
{
	Q_INIT_RESOURCE(usercard);
}

namespace
{

// %1 is the background, %2 the text colour, %3 the background under the mouse and %4 the pressed
// one. The 18px radius is half of the 36-pixel button height, which gives round ends.
const char kActionLook[] =
    "QPushButton { border: none; border-radius: 18px; font-family: \"Microsoft YaHei UI\"; "
    "font-size: 12px; font-weight: 500; background-color: %1; color: %2; }"
    "QPushButton:hover { background-color: %3; }"
    "QPushButton:pressed { background-color: %4; }";

QPushButton *ActionButton(QWidget *parent, const char *name, const QString &text,
			  const QRect &geometry, bool pink)
{
	auto *button = new QPushButton(text, parent);
	button->setObjectName(QLatin1String(name));
	button->setGeometry(geometry);
	button->setCursor(Qt::PointingHandCursor);
	button->setStyleSheet(pink ? QString::fromLatin1(kActionLook)
					 .arg("#f32a79", "#ffffff", "#ff458e", "#de1564")
				   : QString::fromLatin1(kActionLook)
					 .arg("#524c59", "#b9b7bc", "#635c6b", "#41374d"));
	return button;
}

QLabel *PlainLabel(QWidget *parent, const char *name)
{
	auto *label = new QLabel(parent);
	label->setObjectName(QLatin1String(name));
	// Nicknames and titles come from records. With QLabel's default automatic format, a text that
	// looks like markup would be rendered as rich text instead of being shown as typed.
	label->setTextFormat(Qt::PlainText);
	return label;
}

/* A picture is fetched only over https from the image host. */
bool FetchAllowed(const std::string &url)
{
	if (IsImageHostUrl(url))
		return true;
	// The log line leaves the address out; the caller goes on without the picture.
	blog(LOG_WARNING, "user card: a picture outside the image host is not fetched");
	return false;
}

} // namespace

UserCardDlgChildLevelWgt::UserCardDlgChildLevelWgt(QWidget *parent) : QLabel(parent)
{
	// The download handler scales pictures to this size without keeping their proportions, and
	// FillLevels counts on the width to fit three badges in the row.
	setFixedSize(89, 37);
	QFont font(QStringLiteral("Microsoft YaHei UI"));
	font.setPixelSize(10);
	title_lb = PlainLabel(this, "title_lb");
	title_lb->setGeometry(35, 3, 57, 11);
	title_lb->setFont(font);
	title_lb->setStyleSheet(QStringLiteral("QLabel{ color: rgba(204,255,255,255); }"));
	level_lb = PlainLabel(this, "level_lb");
	level_lb->setGeometry(35, 20, 57, 14);
	level_lb->setFont(font);
	level_lb->setStyleSheet(QStringLiteral("QLabel{ color: rgba(255,255,255,255); }"));
	// The signal is shared by all downloads of the process, so each receiver has to pick out its
	// own results. Passing this as the context object drops the connection when the badge is
	// deleted, so a late picture cannot reach a badge that FillLevels has replaced.
	connect(&CommonTools::API::get_instance(), &CommonTools::API::signal_download_result, this,
		[this](bool result, E_DownloadType type, QString key, QString file) {
			// Key() is built from the level held now. Badges with the same title and sub-title
			// have the same key, so one result fills them all.
			if (type != EDT_USERCARD_BACKGROUND || key != Key())
				return;
			if (result)
				setPixmap(QPixmap(file).scaled(size(), Qt::IgnoreAspectRatio,
							       Qt::SmoothTransformation));
			else
				Toast::get_instance().Show(
				    QStringLiteral("下载“%1”资源失败")
					.arg(QString::fromStdString(level.title)),
				    3000);
		});
}

QString UserCardDlgChildLevelWgt::Key() const
{
	// The two-argument form of arg replaces both marks in one pass. Chained calls would scan the
	// title again, and a title containing "%2" would be changed. Title "A" with sub-title "5"
	// gives "A-5".
	return QStringLiteral("%1-%2").arg(QString::fromStdString(level.title),
					   QString::fromStdString(level.sub_title));
}

void UserCardDlgChildLevelWgt::SetLevel(const PK_CardLevel &record)
{
	// Stored before the request, because Key() and the download handler read the member, not the
	// parameter. If the picture is refused or fails, the badge keeps its texts.
	level = record;
	title_lb->setText(QString::fromStdString(level.title));
	level_lb->setText(QString::fromStdString(level.sub_title) + QStringLiteral("级"));
	if (FetchAllowed(level.card_img))
		CommonTools::API::get_instance().DownloadImage(
		    EDT_USERCARD_BACKGROUND, Key(), QString::fromStdString(level.card_img));
}

UserCardDlg::UserCardDlg(QWidget *parent) : BaseWnd(parent)
{
	InitUserCardResources();
	BuildForm();
	setProperty("id", QStringLiteral("null"));
	BaseWnd::EnableShadow(this);
	BaseWnd::EnableMove(this);
	vip_btn->hide();
	// Connects the on_<object name>_clicked slots to the buttons, so it must come after BuildForm
	// has made and named them. A renamed button loses its slot with no more than a run-time
	// warning, and connecting one of these slots by hand as well would run it twice per click.
	QMetaObject::connectSlotsByName(this);
	// There is no on_btn_at_ta_clicked slot, so this button is connected by hand. The nickname is
	// taken from the card at click time, not from the one shown when the connection was made.
	connect(btn_at_ta, &QPushButton::clicked, this, [this] {
		emit signal_at_ta(QString::fromStdString(card.nick));
		hide();
	});
	connect(&CommonTools::API::get_instance(), &CommonTools::API::signal_download_result, this,
		[this](bool result, E_DownloadType type, QString key, QString file) {
			const QString id = QString::fromStdString(card.taviid);
			if (type != EDT_HEAD_IMAGE || key != id)
				return;
			if (result) {
				SetHeadImage(file);
				return;
			}
			TAVIMessageBox box(this, true);
			box.AddButton(QStringLiteral("确定"), true);
			box.Exec(QString(), QStringLiteral("下载“%1”资源失败").arg(id));
		});
}

// Lays the card out with fixed coordinates inside widget_main. The window is 340 wide with margins
// of 10, which leaves 340 - 2 * 10 = 320; that is why the centred rows are 320 wide. The sample
// texts are overwritten by SetCard.
void UserCardDlg::BuildForm()
{
	setObjectName(QStringLiteral("UserCardDlg"));
	setWindowTitle(QStringLiteral("Dialog"));
	resize(340, 325);
	setStyleSheet(QStringLiteral("QWidget#widget_main { background-color: #342d3d; border: "
				     "none; border-radius: 6px; }"));
	auto *layout = new QVBoxLayout(this);
	layout->setSpacing(0);
	layout->setContentsMargins(10, 10, 10, 10);
	widget_main = new QWidget(this);
	widget_main->setObjectName(QStringLiteral("widget_main"));
	widget_main->setAttribute(Qt::WA_StyledBackground);
	layout->addWidget(widget_main);

	btn_close = new QPushButton(widget_main);
	btn_close->setObjectName(QStringLiteral("btn_close"));
	btn_close->setGeometry(288, 12, 20, 20);
	btn_close->setIcon(QIcon(QStringLiteral(":/res/images/res/pk/close.png")));
	btn_close->setIconSize(QSize(20, 20));
	btn_close->setCursor(Qt::PointingHandCursor);
	btn_close->setStyleSheet(QStringLiteral("border: none;"));

	btn_tou_xiang = new QPushButton(widget_main);
	btn_tou_xiang->setObjectName(QStringLiteral("btn_tou_xiang"));
	// Centred: (320 - 72) / 2 = 124. The icon size and SetHeadImage's circle are 72 as well, and
	// the 36px radius below is half of it; change them together.
	btn_tou_xiang->setGeometry(124, 30, 72, 72);
	btn_tou_xiang->setIconSize(QSize(72, 72));
	btn_tou_xiang->setStyleSheet(
	    QStringLiteral("border: none; border-radius: 36px; background-color: #342d3d;"));

	lb_nick_name = PlainLabel(widget_main, "lb_nick_name");
	lb_nick_name->setGeometry(0, 110, 320, 22);
	lb_nick_name->setText(QStringLiteral("NICK"));
	lb_nick_name->setAlignment(Qt::AlignCenter);
	lb_nick_name->setStyleSheet(QStringLiteral(
	    "font-family: \"Microsoft YaHei UI\"; font-size: 16px; color: #ffffff;"));

	label_1_wgt = new QWidget(widget_main);
	label_1_wgt->setObjectName(QStringLiteral("label_1_wgt"));
	label_1_wgt->setGeometry(0, 134, 320, 12);
	label_1_wgt->setStyleSheet(QStringLiteral(
	    "QPushButton#sex_age_btn { border: none; border-radius: 6px; background-color: "
	    "#ff8db4; font-family: \"Microsoft YaHei UI\"; font-size: 10px; color: #ffffff; }"
	    "QPushButton#vip_btn { border: none; border-radius: 6px; background-color: #ff9043; "
	    "font-family: \"Microsoft YaHei UI\"; font-size: 10px; color: #ffffff; }"));
	auto *row = new QHBoxLayout(label_1_wgt);
	row->setSpacing(3);
	row->setContentsMargins(0, 0, 0, 0);
	// This spacer and its twin at the end of the row share the free width, so the buttons stay
	// centred, also when vip_btn is hidden and takes no room.
	row->addItem(new QSpacerItem(78, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));
	sex_age_btn = new QPushButton(QStringLiteral("26"), label_1_wgt);
	sex_age_btn->setObjectName(QStringLiteral("sex_age_btn"));
	sex_age_btn->setMinimumWidth(35);
	sex_age_btn->setIconSize(QSize(12, 12));
	row->addWidget(sex_age_btn);
	vip_btn = new QPushButton(QStringLiteral("年·SVIP1"), label_1_wgt);
	vip_btn->setObjectName(QStringLiteral("vip_btn"));
	vip_btn->setMinimumWidth(50);
	row->addWidget(vip_btn);
	row->addItem(new QSpacerItem(77, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));

	label_2_lb = PlainLabel(widget_main, "label_2_lb");
	label_2_lb->setGeometry(0, 150, 320, 17);
	label_2_lb->setAlignment(Qt::AlignCenter);
	label_2_lb->setStyleSheet(QStringLiteral("font-size: 12px; color: #85818a;"));

	level_sa = new QScrollArea(widget_main);
	level_sa->setObjectName(QStringLiteral("level_sa"));
	level_sa->setGeometry(20, 177, 280, 37);
	level_sa->setFrameShape(QFrame::NoFrame);
	level_sa->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	level_sa->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// Makes level_saw follow the size of the visible area, which gives the two expanding spacers
	// the width they need to centre the badges.
	level_sa->setWidgetResizable(true);
	// Made without a parent because setWidget hands it to the scroll area, which then owns it.
	level_saw = new QWidget;
	level_saw->setObjectName(QStringLiteral("level_saw"));
	level_saw->setGeometry(0, 0, 280, 37);
	level_saw->setStyleSheet(QStringLiteral("QWidget#level_saw { background-color: #342d3d; }"));
	level_sa->setWidget(level_saw);
	level_layout = new QHBoxLayout(level_saw);
	level_layout->setSpacing(6);
	level_layout->setContentsMargins(0, 0, 0, 0);
	// The left spacer stays first for the life of the card; the right one is taken out and put
	// back by FillLevels so that it stays last.
	left_spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
	right_spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
	level_layout->addItem(left_spacer);
	level_layout->addItem(right_spacer);

	btn_kickout = ActionButton(widget_main, "btn_kickout", QStringLiteral("踢出"),
				   QRect(10, 250, 55, 36), true);
	btn_at_ta = ActionButton(widget_main, "btn_at_ta", QStringLiteral("@TA"),
				 QRect(70, 249, 55, 36), false);
	btn_muted = ActionButton(widget_main, "btn_muted", QStringLiteral("禁言"),
				 QRect(140, 250, 85, 36), false);
	btn_guan_zhu = ActionButton(widget_main, "btn_guan_zhu", QStringLiteral("关注"),
				    QRect(230, 249, 85, 36), true);
}

// Fills the one window for another viewer. The texts change at once; a head that is not cached
// arrives later through the download handler set up in the constructor.
void UserCardDlg::SetCard(const PK_CardV2 &record)
{
	// A property that was never set reads as false, so the card is modal by default.
	const bool modal = !qApp->property("suspension-interactive-dlg-show").toBool();
	if (isModal() != modal) {
		// Qt applies a change of modality when a window is shown, not while it is visible; hence
		// hide, change, and the show below.
		hide();
		setModal(modal);
	}
	show();
	// Must come before the download request: the handler compares a result's key with this card's
	// taviid, and with the old card it would drop the new picture.
	card = record;
	const QString id = QString::fromStdString(card.taviid);
	QString cached;
	if (CommonTools::API::get_instance().FindCachedImage(id, cached))
		SetHeadImage(cached);
	else if (FetchAllowed(card.photo))
		CommonTools::API::get_instance().DownloadImage(EDT_HEAD_IMAGE, id,
							       QString::fromStdString(card.photo));
	lb_nick_name->setText(QString::fromStdString(card.nick));
	sex_age_btn->setText(QString::number(card.age));
	QString sexStyle, sexIcon;
	if (UserCard::SexLook(card.sex, sexStyle, sexIcon)) {
		sex_age_btn->setStyleSheet(sexStyle);
		sex_age_btn->setIcon(QIcon(sexIcon));
	} else {
		// With no sheet of its own, the button falls back to the sex_age_btn rule in label_1_wgt's
		// sheet.
		sex_age_btn->setStyleSheet(QString());
	}
	const QString vip = UserCard::VipText(card);
	vip_btn->setText(vip);
	vip_btn->setVisible(!vip.isEmpty());
	label_2_lb->setText(UserCard::FansLine(card));
	FillLevels();
	// The two texts are also the buttons' state: the click slots read them back to choose between
	// doing and undoing.
	btn_guan_zhu->setText(UserCard::FollowText(card.followed));
	btn_muted->setText(UserCard::MutedText(card.is_silence));
}

void UserCardDlg::FillLevels()
{
	// removeItem takes the spacer out without deleting it, so the same object can go back in after
	// the new badges. Left in place, it would have the new badges on its right and the row would
	// no longer be centred.
	level_layout->removeItem(right_spacer);
	for (UserCardDlgChildLevelWgt *badge : levels) {
		level_layout->removeWidget(badge);
		// deleteLater leaves the badge alive until the event loop runs, and removeWidget does not
		// hide it; without hide() the old badge would be painted together with the new ones.
		badge->hide();
		badge->deleteLater();
	}
	levels.clear();
	int shown = 0;
	for (const PK_CardLevel &record : card.levels) {
		// Stops at the fourth record, before a badge is made for it. Three badges fill the row: 3
		// * 89 plus 2 gaps of 6 is 279 of the 280 pixels.
		if (shown++ == 3)
			break;
		auto *badge = new UserCardDlgChildLevelWgt(level_saw);
		badge->SetLevel(record);
		levels << badge;
		level_layout->addWidget(badge);
	}
	level_layout->addItem(right_spacer);
}

void UserCardDlg::SetHeadImage(const QString &file)
{
	btn_tou_xiang->setIcon(QIcon(CommonTools::CirclePixmap(file, 72)));
}

void UserCardDlg::on_btn_close_clicked()
{
	close();
}

// The text "关注" leads to the follow request, and on success the button shows "取消关注", so the next
// click undoes it. After a failure the text stays and the next click repeats the same request. The
// request runs inside this call, so the window waits for it.
void UserCardDlg::on_btn_guan_zhu_clicked()
{
	const UserCard::Operation op = UserCard::FollowOperation(btn_guan_zhu->text());
	QString notice;
	if (UserCard::RunOperation(op, card.taviid, notice))
		btn_guan_zhu->setText(op.nextText);
	Toast::get_instance().Show(notice);
}

// Works like the follow button. The card record is not updated, so until the next SetCard the
// button's text alone holds the new state.
void UserCardDlg::on_btn_muted_clicked()
{
	const UserCard::Operation op = UserCard::MuteOperation(btn_muted->text());
	QString notice;
	if (UserCard::RunOperation(op, card.taviid, notice))
		btn_muted->setText(op.nextText);
	Toast::get_instance().Show(notice);
}

void UserCardDlg::on_btn_kickout_clicked()
{
	QString notice;
	// The result is not needed: there is no button text to change, and the notice is written for
	// success and failure alike.
	UserCard::RunOperation(UserCard::KickOperation(), card.taviid, notice);
	Toast::get_instance().Show(notice);
}

void UserCardDlgIns::Create(QWidget *parent, bool modal)
{
	dlg = new UserCardDlg(parent);
	dlg->setModal(modal);
	dlg->hide();
	// Passes the card's signal on, so listeners connect to this object and need not know when the
	// window is made.
	connect(dlg, &UserCardDlg::signal_at_ta, this, &UserCardDlgIns::signal_at_ta);
}

void UserCardDlgIns::Init(QWidget *parent)
{
	if (dlg) {
		// setParent without flags would clear the window flags and turn the card into a widget
		// embedded in the parent. It also hides the card, which appears again at the next
		// ShowCard.
		dlg->setParent(parent, dlg->windowFlags());
		return;
	}
	Create(parent, true);
}

void UserCardDlgIns::ShowCard(const PK_CardV2 &card)
{
	// dlg is a QPointer and turns null when the window is deleted, for instance along with its
	// parent; the next call then makes a new one. The modality given here is provisional, as
	// SetCard sets it again before showing.
	if (!dlg)
		Create(nullptr, false);
	dlg->SetCard(card);
}
