/* The refuse box of an invitation. */
#include "pk-refuse-box.h"

#include "pk-invite-rules.h"

#include <QLabel>
#include <QPushButton>

static const char *const kGreyButton =
    "QPushButton { border-radius: 18px; color: #b9b7bc; background-color: #524c59; "
    "font-family: Microsoft YaHei; font-size: 12px; font-weight: 500; }"
    "QPushButton:hover { background-color: #635c6b; }"
    "QPushButton:pressed { background-color: #41374d; }";

static QPushButton *BoxButton(QWidget *parent, const char *name, const char *text, int y)
{
	auto *button = new QPushButton(QString::fromUtf8(text), parent);
	button->setObjectName(name);
	button->setGeometry(24, y, 200, 36);
	button->setCursor(Qt::PointingHandCursor);
	return button;
}

PKRefuseInviteMsgBox::PKRefuseInviteMsgBox(QWidget *parent) : BaseWnd(parent)
{
	resize(268, 220);
	main_wgt = new QWidget(this);
	main_wgt->setObjectName("main_wgt");
	main_wgt->setAttribute(Qt::WA_StyledBackground);
	main_wgt->setGeometry(10, 10, 248, 200);
	main_wgt->setStyleSheet("#main_wgt { background-color: #342d3d; border-radius: 10px; }");
	msg_lb = new QLabel(main_wgt);
	msg_lb->setObjectName("msg_lb");
	msg_lb->setGeometry(24, 15, 200, 30);
	msg_lb->setAlignment(Qt::AlignCenter);
	msg_lb->setTextFormat(Qt::PlainText);
	msg_lb->setStyleSheet("QLabel { color: white; font-family: Microsoft YaHei UI; font-size: "
			      "14px; font-weight: 600; }");
	refuse_btn = BoxButton(main_wgt, "refuse_btn", "拒绝", 60);
	refuse_btn->setFocusPolicy(Qt::NoFocus);
	refuse_btn->setStyleSheet(kGreyButton);
	today_refuse_btn = BoxButton(main_wgt, "today_refuse_btn", "今日不接受邀请", 100);
	today_refuse_btn->setFocusPolicy(Qt::NoFocus);
	today_refuse_btn->setStyleSheet(kGreyButton);
	cancle_btn = BoxButton(main_wgt, "cancle_btn", "取消", 140);
	cancle_btn->setStyleSheet(
	    "QPushButton { border-radius: 18px; color: white; background-color: #f32a79; "
	    "font-family: Microsoft YaHei; font-size: 12px; font-weight: 500; }"
	    "QPushButton:hover { background-color: #ff458e; }"
	    "QPushButton:pressed { background-color: #de1564; }");

	BaseWnd::EnableShadow(this);
	BaseWnd::EnableMove(this);
	connect(refuse_btn, &QPushButton::clicked, this, [this] { done(kRefuse); });
	connect(today_refuse_btn, &QPushButton::clicked, this, [this] { done(kRefuseToday); });
	connect(cancle_btn, &QPushButton::clicked, this, [this] { done(kCancel); });
}

int PKRefuseInviteMsgBox::Exec(const QString &nickname)
{
	SetNickname(nickname);
	setModal(true);
	return exec();
}

void PKRefuseInviteMsgBox::reject()
{
	done(kCancel);
}

void PKRefuseInviteMsgBox::SetNickname(const QString &nickname)
{
	msg_lb->setText(QString("%1%2%3").arg(QString::fromUtf8("拒绝"), nickname,
					      QString::fromUtf8("的连屏PK邀请？")));
	msg_lb->adjustSize();
	const int d = PkRefuseBoxButtonWidth(msg_lb->width());
	for (QPushButton *button : {refuse_btn, today_refuse_btn, cancle_btn})
		button->resize(d, button->height());
	main_wgt->resize(d + 48, main_wgt->height());
	resize(d + 68, height());
}
