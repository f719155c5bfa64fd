/* The random-match dialog. */
#include "pk-random-dlg.h"

#include "chat-room-manager.h"
#include "common-tools.h"
#include "pk-api.h"
#include "pk-mode-form.h"
#include "pk-random-pictures.h"
#include "toast.h"

#include <util/base.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

static const char *const kRandomStyle =
    "#title_widget { background-color: #342d3d; border-top-left-radius: 6px; "
    "border-top-right-radius: 6px; }"
    "#content_widget { background-color: #342d3d; border-bottom-left-radius: 6px; "
    "border-bottom-right-radius: 6px; }"
    "#lb_title { font-family: Microsoft YaHei; font-size: 14px; color: #FFFFFF; font-weight: "
    "600; }"
    "#btn_close, #btn_return { border: none; background: transparent; }"
    "#btn_cancle { background-color: #f32a79; border-radius: 18px; font-family: Microsoft "
    "YaHei; font-size: 12px; color: white; font-weight: 500; }"
    "#lb_me_name, #lb_unknown_name { font-size: 10px; color: white; }"
    "#lb_me_icon, #lb_unknown_icon { border-radius: 24px; }"
    "#lb_vs_icon { background-image: url(:/res/images/res/pk/link/PK_VS.png); }";

static QPushButton *IconButton(QWidget *parent, const char *name, const char *icon)
{
	auto *button = new QPushButton(parent);
	button->setObjectName(name);
	button->setFixedSize(20, 20);
	button->setIcon(QIcon(icon));
	button->setIconSize(QSize(20, 20));
	button->setCursor(Qt::PointingHandCursor);
	return button;
}

static QLabel *Label(QWidget *parent, const char *name, const QRect &geometry)
{
	auto *label = new QLabel(parent);
	label->setObjectName(name);
	label->setGeometry(geometry);
	label->setTextFormat(Qt::PlainText);
	return label;
}

RandomPKDlg::RandomPKDlg(QWidget *parent) : BaseWnd(parent)
{
	setProperty("property-cancle-type", "default");
	QVBoxLayout *column = BuildPkDialogMain(this, QSize(270, 231), kRandomStyle);
	QWidget *main = column->parentWidget();

	auto *title = new QWidget(main);
	title->setObjectName("title_widget");
	title->setAttribute(Qt::WA_StyledBackground);
	title->setFixedHeight(36);
	auto *row = new QHBoxLayout(title);
	row->setSpacing(5);
	row->setContentsMargins(12, 12, 12, 4);
	QPushButton *back = IconButton(title, "btn_return", ":/res/images/res/pk/back.png");
	auto *caption = new QLabel(QString::fromUtf8("随机对抗"), title);
	caption->setObjectName("lb_title");
	caption->setAlignment(Qt::AlignCenter);
	QPushButton *close = IconButton(title, "btn_close", ":/res/images/res/pk/close.png");
	row->addWidget(back);
	row->addWidget(caption, 1);
	row->addWidget(close);
	column->addWidget(title);

	auto *content = new QWidget(main);
	content->setObjectName("content_widget");
	content->setAttribute(Qt::WA_StyledBackground);
	column->addWidget(content, 1);
	btn_cancle = new QPushButton(QString::fromUtf8("取消匹配"), content);
	btn_cancle->setObjectName("btn_cancle");
	btn_cancle->setGeometry(45, 119, 160, 36);
	btn_cancle->setCursor(Qt::PointingHandCursor);
	lb_me_name = Label(content, "lb_me_name", QRect(5, 75, 80, 14));
	lb_me_name->setAlignment(Qt::AlignCenter);
	lb_me_name->setText("me");
	lb_unknown_name = Label(content, "lb_unknown_name", QRect(165, 75, 80, 14));
	lb_unknown_name->setAlignment(Qt::AlignCenter);
	lb_unknown_name->setText("unknown");
	Label(content, "lb_vs_icon", QRect(66, -6, 117, 96));
	lb_me_icon = Label(content, "lb_me_icon", QRect(21, 16, 48, 48));
	lb_unknown_icon = Label(content, "lb_unknown_icon", QRect(181, 16, 48, 48));

	BaseWnd::EnableShadow(this);
	BaseWnd::EnableMove(this);

	imageDir = QApplication::applicationDirPath() + "/resources/PK/random_bk/";
	timer.setInterval(1000);
	connect(&timer, &QTimer::timeout, this, &RandomPKDlg::OnTimer);
	connect(close, &QPushButton::clicked, this, &RandomPKDlg::on_btn_close_clicked);
	connect(btn_cancle, &QPushButton::clicked, this, &RandomPKDlg::on_btn_cancle_clicked);
	connect(back, &QPushButton::clicked, this, &RandomPKDlg::on_btn_return_clicked);
	PKApi *api = &PKApi::get_instance();
	connect(api, &PKApi::onPKRequestResult, this, &RandomPKDlg::OnRequestResult);
	connect(api, &PKApi::signal_im_StarPkLinkSuccess, this, &RandomPKDlg::OnLinkSuccess);
}

void RandomPKDlg::on_btn_close_clicked()
{
	Cancel("close");
}

void RandomPKDlg::on_btn_cancle_clicked()
{
	Cancel("close");
}

void RandomPKDlg::on_btn_return_clicked()
{
	Cancel("return");
}

void RandomPKDlg::Cancel(const char *type)
{
	setProperty("property-cancle-type", type);
	cancelAttempts = 0;
	SendCancel();
}

void RandomPKDlg::SendCancel()
{
	cancelAttempts++;
	PKApi::get_instance().RandomCancel(1, 1);
}

void RandomPKDlg::OnRequestResult(std::string, int requestId, std::string, int retCode,
				  std::string errorDesc)
{
	if (requestId != PKApi::kRandomApply && requestId != PKApi::kRandomCancel)
		return;
	if (retCode != 0) {
		Toast::get_instance().Show(QString::fromStdString(errorDesc), 5000);
		if (requestId == PKApi::kRandomApply) {
			btn_cancle->click();
		} else if (cancelAttempts < kMaxCancelAttempts) {
			SendCancel();
		} else {
			blog(LOG_WARNING, "RandomPKDlg: the service refused %d cancels in a row",
			     cancelAttempts);
			cancelAttempts = 0;
			setProperty("property-cancle-type", "close");
			emit signal_close();
		}
		return;
	}
	if (requestId == PKApi::kRandomApply) {
		Toast::get_instance().Show(QString::fromUtf8("开始随机匹配"));
		return;
	}
	cancelAttempts = 0;
	Toast::get_instance().Show(QString::fromUtf8("取消匹配"));
	const QString type = property("property-cancle-type").toString();
	if (type == "close")
		emit signal_close();
	else if (type == "return")
		emit signal_return();
}

void RandomPKDlg::OnTimer()
{
	const QString own = CommonTools::API::get_instance().GetUserId();
	const QString next = TakeNextRandomPicture(imageFiles, imageDir, own);
	if (next.isEmpty())
		return;
	lb_unknown_icon->setPixmap(CommonTools::RoundedRectPixmap(imageDir + next, QSize(48, 48), 24));
}

void RandomPKDlg::ShowOwnHead()
{
	CommonTools::API &tools = CommonTools::API::get_instance();
	QString path;
	if (!tools.FindCachedImage(tools.GetUserId(), path))
		return;
	const QPixmap head = CommonTools::RoundedRectPixmap(path, QSize(48, 48), 24);
	lb_me_icon->setPixmap(head);
	lb_unknown_icon->setPixmap(head);
}

void RandomPKDlg::OnLinkSuccess(PK::IM_MSG::StarPkLinkSuccess::MainStruct data)
{
	if (!isVisible() || data.groups.empty())
		return;
	timer.stop();
	const auto &group = data.groups.front();
	opponentId = QString::fromStdString(group.taviid);
	lb_unknown_name->setText(QString::fromStdString(group.nick));
	QString path;
	if (CommonTools::API::get_instance().FindCachedImage(opponentId, path))
		lb_unknown_icon->setPixmap(CommonTools::RoundedRectPixmap(path, QSize(48, 48), 24));
	hide();
}

bool RandomPKDlg::event(QEvent *e)
{
	if (e->type() == QEvent::Show) {
		if (!timer.isActive())
			timer.start();
		lb_unknown_name->setText(QString::fromUtf8("正在匹配中"));
		lb_me_name->setText(QString::fromUtf8(chatRoomManager::get_instance().GetNickName()));
		ShowOwnHead();
	} else if (e->type() == QEvent::Hide) {
		if (timer.isActive())
			timer.stop();
	}
	return BaseWnd::event(e);
}
