/* The link dialog: random match or friend invitation. */
#include "pk-link-dlg.h"

#include "pk-api.h"
#include "pk-invite-dlg.h"
#include "pk-link-btn.h"
#include "pk-random-dlg.h"
#include "window-kit-hooks.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <util/base.h>

const char *const kPkRulePagePath = "/fep/tavi/fe-live-projects/live-rules/pk-rule.html";

static const PK::API::PK_Config::SubBtn *FindSubButton(const PK::API::PK_Config::PkBtnData &data,
							int subType)
{
	for (const PK::API::PK_Config::SubBtn &sub : data.subBtn)
		if (sub.subType == subType)
			return &sub;
	return nullptr;
}

static void FillFromSubButton(PKOD_LinkDlg_Btn *button, const PK::API::PK_Config::SubBtn *sub,
			      const char *picture, const char *name, const char *subtitle)
{
	if (sub)
		button->SetInfo(QString::fromStdString(sub->imgFile), QString::fromStdString(sub->name),
				QString::fromStdString(sub->subtitle));
	else
		button->SetInfo(picture, QString::fromUtf8(name), QString::fromUtf8(subtitle));
}

PKLinkDlg::PKLinkDlg(const PK::API::PK_Config::PkBtnData &data, QWidget *parent)
    : BaseWnd(parent), btnData(data)
{
	ui = BuildPkModeForm(this, QString::fromUtf8("连屏PK"), "btn_pk_random", "btn_pk_friend",
			     true);
	Init(parent);
}

void PKLinkDlg::Init(QWidget *parent)
{
	FillFromSubButton(ui.left, FindSubButton(btnData, 1), ":/res/images/res/pk/link/pk_random.png",
			  "随机对抗", "连屏对抗");
	FillFromSubButton(ui.right, FindSubButton(btnData, 2), ":/res/images/res/pk/link/pk_friend.png",
			  "邀请好友", "和好友一起玩");
	ui.lian_sheng_lb->setText(QString::fromStdString(btnData.wins_text));

	ApplyPkModeChrome(this);
	randomDlg = new RandomPKDlg(parent);
	inviteDlg = new PKInviteFriendDlg(parent);
	connect(inviteDlg, &PKInviteFriendDlg::signal_back, this, [this] {
		inviteDlg->hide();
		show();
		PKApi::get_instance().PKConfig();
	});
	connect(inviteDlg, &PKInviteFriendDlg::signal_close, this, [this] {
		inviteDlg->hide();
		hide();
	});
	group_ = new QButtonGroup(this);
	group_->addButton(ui.left, 0);
	group_->addButton(ui.right, 1);
	group_->setExclusive(true);
	ui.left->setChecked(true);
	randomDlg->setModal(true);
	inviteDlg->setModal(true);
	ui.lb_red_point->hide();

	connect(ui.btn_close, &QPushButton::clicked, this, &QDialog::close);
	connect(ui.btn_help, &QPushButton::clicked, this, &PKLinkDlg::OpenRulePage);
	connect(ui.btn_start, &QPushButton::clicked, this, &PKLinkDlg::OnStartClicked);
	connect(group_, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
		&PKLinkDlg::onPKTypeButtonGroupChanged);
	connect(randomDlg, &RandomPKDlg::signal_close, this, [this] {
		if (randomDlg->isVisible())
			randomDlg->hide();
		if (isVisible())
			hide();
	});
	connect(randomDlg, &RandomPKDlg::signal_return, this, [this] {
		if (randomDlg->isVisible())
			randomDlg->hide();
		if (isHidden())
			show();
	});
	connect(&PKApi::get_instance(), &PKApi::signal_im_StarPkArenaLink_Apply, this,
		&PKLinkDlg::OnImApply);
}

void PKLinkDlg::onPKTypeButtonGroupChanged(int id)
{
	if (id == 0)
		ui.btn_start->setText(QString::fromUtf8("开始匹配"));
	else if (id == 1)
		ui.btn_start->setText(QString::fromUtf8("邀请好友"));
}

void PKLinkDlg::OnStartClicked()
{
	if (ui.left->isChecked()) {
		PKApi::get_instance().RandomApply(1, "");
		randomDlg->show();
	} else if (ui.right->isChecked()) {
		PKApi::get_instance().WaitList(1, 0);
	}
	hide();
}

void PKLinkDlg::OnImApply(std::string, int applyCount, std::string, int)
{
	if (applyCount < 0) {
		ui.lb_red_point->hide();
		ui.right->SetSubText(QString::fromUtf8("和好友一起玩"));
	} else {
		ui.lb_red_point->show();
		ui.right->SetSubText(QString::number(applyCount) + QString::fromUtf8("人邀请你"));
	}
}

void PKLinkDlg::OpenRulePage()
{
	const QUrl url(LiveWebOrigin() + kPkRulePagePath);
	if (LiveWebOrigin().isEmpty() || !url.isValid()) {
		blog(LOG_WARNING, "PKLinkDlg::OpenRulePage: no service web origin");
		return;
	}
	QDesktopServices::openUrl(url);
}

bool PKLinkDlg::event(QEvent *e)
{
	HideOnForeignActivation(this, e);
	return BaseWnd::event(e);
}
