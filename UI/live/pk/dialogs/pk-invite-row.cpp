/* One host row of the invitation dialog. */
#include "pk-invite-row.h"

#include "common-tools.h"
#include "pk-api.h"
#include "pk-invite-rules.h"
#include "pk-refuse-box.h"
#include "text-helpers.h"

#include <util/base.h>

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

/* The rows' look, set once on the list that holds them: a style sheet per row would be
 * parsed again for every row made. */
const char *const kPkRowStyle =
    "#btn_icon { border-radius: 15px; background-color: red; }"
    "#btn_nick_name { text-align: left; color: #ebeaeb; font-family: Microsoft YaHei; "
    "font-size: 12px; border: none; background: transparent; }"
    "#lb_second_line { color: #66616d; font-family: Microsoft YaHei; font-size: 10px; }"
    "#lb_pk_ing, #lb_cannot_invite, #lb_not_live { font-family: Microsoft YaHei; font-size: "
    "10px; font-weight: 500; }"
    "#lb_pk_ing { color: #f31c79; }"
    "#lb_cannot_invite, #lb_not_live { color: #66616d; }"
    "#btn_invite, #btn_accept, #btn_refuse { border: none; }"
    "#btn_invite[look=\"invite\"] { border-image: "
    "url(:/res/images/res/pk/invite_friend/invite.png); }"
    "#btn_invite[look=\"invite\"]:hover { border-image: "
    "url(:/res/images/res/pk/invite_friend/invite-hover.png); }"
    "#btn_invite[look=\"invite\"]:pressed { border-image: "
    "url(:/res/images/res/pk/invite_friend/invite-press.png); }"
    "#btn_invite[look=\"withdraw\"] { border-image: "
    "url(:/res/images/res/pk/invite_friend/c-invite-n.png); }"
    "#btn_invite[look=\"withdraw\"]:hover { border-image: "
    "url(:/res/images/res/pk/invite_friend/c-invite-h.png); }"
    "#btn_invite[look=\"withdraw\"]:pressed { border-image: "
    "url(:/res/images/res/pk/invite_friend/c-invite-p.png); }"
    "#btn_accept { border-image: url(:/res/images/res/pk/invite_friend/accept.png); }"
    "#btn_accept:hover { border-image: url(:/res/images/res/pk/invite_friend/accept-hover.png); }"
    "#btn_accept:pressed { border-image: "
    "url(:/res/images/res/pk/invite_friend/accept-press.png); }"
    "#btn_refuse { border-image: url(:/res/images/res/pk/invite_friend/refuse.png); }"
    "#btn_refuse:hover { border-image: url(:/res/images/res/pk/invite_friend/refuse-hover.png); }"
    "#btn_refuse:pressed { border-image: "
    "url(:/res/images/res/pk/invite_friend/refuse-press.png); }";

static QLabel *StateLabel(QWidget *parent, const char *name, const char *text, const QRect &rect)
{
	auto *label = new QLabel(QString::fromUtf8(text), parent);
	label->setObjectName(name);
	label->setGeometry(rect);
	label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	label->hide();
	return label;
}

static QPushButton *RowButton(QWidget *parent, const char *name, const QRect &rect)
{
	auto *button = new QPushButton(parent);
	button->setObjectName(name);
	button->setGeometry(rect);
	button->setCursor(Qt::PointingHandCursor);
	return button;
}

PKOD_HYListChildCtrlWgt::PKOD_HYListChildCtrlWgt(QWidget *parent) : QWidget(parent)
{
	setFixedSize(250, 32);
	setCursor(Qt::PointingHandCursor);
	setProperty("in_use", false);
	setProperty("parent", 1);

	btn_icon = RowButton(this, "btn_icon", QRect(10, 0, 32, 32));
	btn_icon->setIconSize(QSize(32, 32));
	btn_nick_name = RowButton(this, "btn_nick_name", QRect(48, 0, 100, 17));
	btn_nick_name->setFixedHeight(17);
	lb_second_line = new QLabel(this);
	lb_second_line->setObjectName("lb_second_line");
	lb_second_line->setGeometry(48, 18, 100, 14);
	lb_second_line->setTextFormat(Qt::PlainText);
	btn_invite = RowButton(this, "btn_invite", QRect(198, 6, 40, 20));
	lb_pk_ing = StateLabel(this, "lb_pk_ing", "PK中", QRect(198, 9, 40, 14));
	btn_accept = RowButton(this, "btn_accept", QRect(198, 6, 40, 20));
	btn_refuse = RowButton(this, "btn_refuse", QRect(154, 6, 40, 20));
	lb_cannot_invite = StateLabel(this, "lb_cannot_invite", "不可邀请", QRect(182, 9, 56, 14));
	lb_not_live = StateLabel(this, "lb_not_live", "暂未开播", QRect(182, 9, 56, 14));
	for (QWidget *w : {static_cast<QWidget *>(btn_invite), static_cast<QWidget *>(btn_accept),
			   static_cast<QWidget *>(btn_refuse)})
		w->hide();

	connect(btn_icon, &QPushButton::clicked, this,
		&PKOD_HYListChildCtrlWgt::on_btn_icon_and_nick_name_clicked);
	connect(btn_nick_name, &QPushButton::clicked, this,
		&PKOD_HYListChildCtrlWgt::on_btn_icon_and_nick_name_clicked);
	connect(btn_invite, &QPushButton::clicked, this,
		&PKOD_HYListChildCtrlWgt::on_btn_invite_clicked);
	connect(btn_accept, &QPushButton::clicked, this,
		&PKOD_HYListChildCtrlWgt::on_btn_accept_clicked);
	connect(btn_refuse, &QPushButton::clicked, this,
		&PKOD_HYListChildCtrlWgt::on_btn_refuse_clicked);
	connect(&PKApi::get_instance(), &PKApi::onPKCardV2Result, this,
		[this] { setCursor(Qt::PointingHandCursor); });
}

void PKOD_HYListChildCtrlWgt::SetData(const PK_UserItem &host, int kind)
{
	host_ = host;
	setProperty("parent", kind);
	SetAvatar(QString::fromStdString(GetAvatarUrl(host.avatar)));

	const QString nick = QString::fromStdString(host.nickname);
	/* A button reads "&" as a shortcut mark: doubled, the nickname shows as it is. */
	btn_nick_name->setText(QString(nick).replace('&', "&&"));
	btn_nick_name->adjustSize();
	if (btn_nick_name->width() > 100)
		btn_nick_name->setToolTip(Qt::convertFromPlainText(nick, Qt::WhiteSpaceNoWrap));
	else
		btn_nick_name->setToolTip(QString());
	btn_nick_name->resize(100, 17);

	lb_second_line->setText(PkRowSecondLine(host, kind));
	SetInviteState(host.type);
}

void PKOD_HYListChildCtrlWgt::SetInviteState(int state)
{
	host_.type = state;
	PkRowLook look;
	if (!PkRowLookOf(state, look))
		return;
	btn_nick_name->resize(look.nickWidth, btn_nick_name->height());
	if (look.invite) {
		btn_invite->setGeometry(look.inviteRect);
		if (btn_invite->property("look").toString() != look.inviteLook) {
			btn_invite->setProperty("look", look.inviteLook);
			/* The style sheet reads the property when the button is polished. */
			btn_invite->style()->unpolish(btn_invite);
			btn_invite->style()->polish(btn_invite);
		}
	}
	btn_invite->setVisible(look.invite);
	lb_pk_ing->setVisible(look.pking);
	btn_accept->setVisible(look.accept);
	btn_refuse->setVisible(look.refuse);
	lb_cannot_invite->setVisible(look.cannotInvite);
	lb_not_live->setVisible(look.notLive);
}

void PKOD_HYListChildCtrlWgt::SetIcon(const QString &file)
{
	btn_icon->setIcon(QIcon(CommonTools::RoundedRectPixmap(file, QSize(32, 32), 16)));
}

void PKOD_HYListChildCtrlWgt::SetAvatar(const QString &url)
{
	CommonTools::API &tools = CommonTools::API::get_instance();
	const QString id = QString::fromStdString(host_.taviid);
	QString path;
	if (tools.FindCachedImage(id, path)) {
		SetIcon(path);
		return;
	}
	if (!download_connected_) {
		download_connected_ = true;
		connect(&tools, &CommonTools::API::signal_download_result, this,
			&PKOD_HYListChildCtrlWgt::OnDownloadResult);
	}
	tools.DownloadImage(EDT_HEAD_IMAGE, id, url);
}

void PKOD_HYListChildCtrlWgt::OnDownloadResult(bool result, E_DownloadType type, QString key,
					       QString file)
{
	if (type != EDT_HEAD_IMAGE || key != QString::fromStdString(host_.taviid))
		return;
	if (result)
		SetIcon(file);
	else
		blog(LOG_ERROR, "下载资源失败, taviid:%s", host_.taviid.c_str());
}

void PKOD_HYListChildCtrlWgt::Reset()
{
	host_ = PK_UserItem();
	btn_nick_name->setText(QString());
	btn_nick_name->setToolTip(QString());
	lb_second_line->clear();
	btn_icon->setIcon(QIcon());
}

void PKOD_HYListChildCtrlWgt::on_btn_invite_clicked()
{
	if (host_.type == 0)
		PKApi::get_instance().Apply(host_.taviid, host_.roomid, 1, Kind(), 0);
	else if (host_.type == 2)
		PKApi::get_instance().Cancel(host_.taviid, host_.roomid, 1);
}

void PKOD_HYListChildCtrlWgt::on_btn_accept_clicked()
{
	PKApi::get_instance().Confirm(host_.taviid, host_.roomid, 1, Kind(), 0);
}

void PKOD_HYListChildCtrlWgt::on_btn_refuse_clicked()
{
	if (!refuse_box_)
		refuse_box_ = new PKRefuseInviteMsgBox(this);
	const int choice = refuse_box_->Exec(QString::fromStdString(host_.nickname));
	if (choice == PKRefuseInviteMsgBox::kRefuse)
		PKApi::get_instance().RequestRefuse(host_.taviid, host_.roomid, 1, 0);
	else if (choice == PKRefuseInviteMsgBox::kRefuseToday)
		PKApi::get_instance().TodayRefuse(host_.taviid, 0);
}

void PKOD_HYListChildCtrlWgt::on_btn_icon_and_nick_name_clicked()
{
	setCursor(Qt::WaitCursor);
	emit signal_card_requested();
	PKApi::get_instance().CardV2(host_.taviid, 0);
}
