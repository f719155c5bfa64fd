/* CDlgGamesRemind: the four forms and their statics. */
#include "games-remind.h"

#include "games-pictures.h"
#include "live-dialog-style.h"
#include "title-bar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>
#include <string>

namespace
{

std::mutex reason_mutex;
// Starts as the same text as the first choice in ExecRefuseReason, so a reader gets a valid reason
// even before that form has run.
std::string refuse_reason = "段位不匹配";

void SetReason(const char *reason)
{
	std::lock_guard<std::mutex> lock(reason_mutex);
	refuse_reason = reason;
}

// Null reads as empty text, so the forms accept null for the strings they pass through here.
QString Utf8(const char *text)
{
	return QString::fromUtf8(text ? text : "");
}

QString MessageStyle()
{
	return DialogTextStyle(15, 500, "212,212,212,0.9", "0,0,0,0", true);
}

// The width is fixed and the text wraps, so a long message grows downwards. Plain text matters
// because ExecTeam puts a player's nickname into it.
QLabel *Message(const QString &text, int width)
{
	auto *label = new QLabel(text);
	label->setObjectName("games_remind_text");
	label->setTextFormat(Qt::PlainText);
	label->setWordWrap(true);
	label->setFixedWidth(width);
	label->setAlignment(Qt::AlignCenter);
	label->setStyleSheet(MessageStyle());
	return label;
}

QToolButton *Button(const char *text, int width, const char *name)
{
	QToolButton *button = CreateToolButton(width, 36, Utf8(text), GreyButtonStyle());
	button->setObjectName(name);
	return button;
}

QHBoxLayout *Buttons(std::initializer_list<QToolButton *> buttons)
{
	auto *row = new QHBoxLayout();
	row->setSpacing(10);
	row->addStretch();
	for (QToolButton *b : buttons)
		row->addWidget(b);
	row->addStretch();
	return row;
}

} // namespace

// Leaves the dialog empty. SetupInvite or one of the static Exec functions then builds exactly one
// form in it, starting with BuildFrame.
CDlgGamesRemind::CDlgGamesRemind(QWidget *parent) : QDialog(parent) {}

// Returns the panel's layout with the title bar already in it; the caller appends its own rows
// below.
QVBoxLayout *CDlgGamesRemind::BuildFrame(const QSize &panel, const QString &title)
{
	setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
	setAttribute(Qt::WA_TranslucentBackground);
	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 25);
	auto *bar = new CTitleBar("", this);
	bar->SetIconHidden(true);
	bar->SetMinHidden(true);
	bar->SetMaxHidden(true);
	bar->SetCloseHidden(true);
	bar->setStyleSheet("background-color:rgba(0,0,0,0);");
	bar->setFixedHeight(title.isEmpty() ? 30 : 50);
	if (!title.isEmpty())
		bar->SetTitle(title, DialogTextStyle(14, 600, "212,212,212,1", "0,0,0,0", true)
					 .toUtf8()
					 .constData());
	// The title bar gets its own slot, separate from the reject buttons, so that Run can tell the
	// two ways of leaving apart.
	connect(bar, &CTitleBar::OnClose, this, &CDlgGamesRemind::on_exit_clicked);
	layout->addWidget(bar);
	CreateDialogPanel(this, QPoint(5, 40), panel,
			  "QFrame#dialog_panel{background-color:rgba(46,46,46,1);border-radius:2px;}",
			  layout);
	// The panel sits at (5, 40), so the window adds 5 px on either side, 40 above and 10 below: a
	// 260 by 275 panel gives a window of 270 by 325.
	setFixedSize(panel.width() + 10, panel.height() + 50);
	return layout;
}

// Created hidden, so that a value the player has not given leaves no empty capsule; SetPill shows
// it. The radius of 10 is half the fixed height, which rounds the ends fully.
QLabel *CDlgGamesRemind::Pill(const char *name)
{
	auto *pill = new QLabel();
	pill->setObjectName(name);
	pill->setTextFormat(Qt::PlainText);
	pill->setFixedHeight(20);
	pill->setStyleSheet("color:rgba(255,45,85,1);background-color:rgba(251,220,215,1);"
			    "border-radius:10px;padding-left:6px;padding-right:6px;");
	pill->hide();
	return pill;
}

// Only ever shows a pill, never hides one: an empty text keeps the earlier value visible. The null
// check covers dialogs on which SetupInvite has not run.
void CDlgGamesRemind::SetPill(QLabel *pill, const char *text)
{
	if (!pill || !text || !*text)
		return;
	pill->setText(Utf8(text));
	pill->show();
}

// Only builds the form; running it is left to the caller. The account id is stored first because
// the picture request below uses it as its name.
void CDlgGamesRemind::SetupInvite(const char *taviid, const char *avatar, const char *name,
				  const char *gameNick, const char *region, const char *rank,
				  const char *single)
{
	m_taviid = Utf8(taviid);
	QVBoxLayout *layout = BuildFrame(QSize(260, 275), QString());

	m_avatar = new QLabel();
	m_avatar->setObjectName("games_invite_avatar");
	m_avatar->setFixedSize(64, 64);
	layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
	games::zub_image_info_t head;
	head.label = m_avatar;
	head.url = Utf8(avatar);
	head.name = m_taviid;
	// The label travels with the request and comes back in info, so UpdateHeadImage can check that
	// the picture is meant for this form's avatar. Until then the avatar stays blank.
	games::LoadPicture(this, head, [this](const QString &path, const games::zub_image_info_t &info) {
		UpdateHeadImage(path, info.label.data());
	});

	auto *nameLabel = new QLabel(Utf8(name));
	nameLabel->setObjectName("games_invite_name");
	nameLabel->setTextFormat(Qt::PlainText);
	nameLabel->setAlignment(Qt::AlignCenter);
	nameLabel->setStyleSheet(DialogTextStyle(13, 500, "212,212,212,0.9", "0,0,0,0", true));
	layout->addWidget(nameLabel);

	auto *nickRow = new QHBoxLayout();
	nickRow->addStretch();
	m_nickLabel = new QLabel();
	m_nickLabel->setObjectName("games_invite_nick");
	m_nickLabel->setTextFormat(Qt::PlainText);
	m_nickLabel->setFixedHeight(16);
	m_nickLabel->setStyleSheet("color:rgba(212,212,212,0.8);");
	nickRow->addWidget(m_nickLabel);
	QToolButton *copy = CreateToolButton(32, 18, Utf8("复制"), GreyButtonStyle());
	copy->setObjectName("games_invite_copy");
	connect(copy, &QToolButton::clicked, this, &CDlgGamesRemind::on_copy_clicked);
	nickRow->addWidget(copy);
	nickRow->addStretch();
	layout->addLayout(nickRow);

	auto *pills = new QHBoxLayout();
	pills->addStretch();
	m_regionLabel = Pill("games_invite_region");
	m_rankLabel = Pill("games_invite_rank");
	pills->addWidget(m_regionLabel);
	pills->addWidget(m_rankLabel);
	pills->addStretch();
	layout->addLayout(pills);
	m_singleLabel = Pill("games_invite_single");
	layout->addWidget(m_singleLabel, 0, Qt::AlignHCenter);
	// Must follow the creation of the labels, since SetPlayerInfo skips those that are still null.
	// A null nickname is turned into an empty one here: passed on as null it would leave the label
	// without even its caption.
	SetPlayerInfo(gameNick ? gameNick : "", region, rank, single);
	layout->addStretch();

	QToolButton *later = Button("下次再说", 100, "games_invite_later");
	QToolButton *invite = Button("邀请一起玩", 100, "games_invite_ok");
	connect(later, &QToolButton::clicked, this, &CDlgGamesRemind::on_close_clicked);
	connect(invite, &QToolButton::clicked, this, &CDlgGamesRemind::on_ok_clicked);
	layout->addLayout(Buttons({later, invite}));
}

// A partial update in which null means unchanged. The nickname and the pills differ on empty text:
// an empty nickname replaces the old one, while an empty pill text is ignored.
void CDlgGamesRemind::SetPlayerInfo(const char *gameNick, const char *region, const char *rank,
				    const char *single)
{
	if (gameNick && m_nickLabel) {
		m_gameNick = Utf8(gameNick);
		m_nickLabel->setText(Utf8("游戏昵称:%1").arg(m_gameNick));
	}
	SetPill(m_regionLabel, region);
	SetPill(m_rankLabel, rank);
	SetPill(m_singleLabel, single);
}

// The dialog lives on the stack for the length of the modal run, as in the other Exec functions,
// so its widgets are gone on return. The only button accepts, so a result of 0 means the notice
// was dismissed another way.
int CDlgGamesRemind::ExecRefuse(bool &flag, QWidget *parent)
{
	CDlgGamesRemind dialog(parent);
	QVBoxLayout *layout = dialog.BuildFrame(QSize(260, 160), QString());
	layout->addWidget(Message(Utf8("玩家已取消开黑"), 200), 0, Qt::AlignHCenter);
	return dialog.RunWithOk(layout, flag);
}

int CDlgGamesRemind::ExecTeam(const char *nick, bool &flag, QWidget *parent)
{
	CDlgGamesRemind dialog(parent);
	QVBoxLayout *layout = dialog.BuildFrame(QSize(300, 160), QString());
	layout->addWidget(
	    Message(Utf8("玩家已同意开黑，请确认是否与【%1】在游戏中组队成功").arg(Utf8(nick)), 240),
	    0, Qt::AlignHCenter);
	layout->addStretch();
	QToolButton *abandon = Button("放弃和Ta一起玩", 120, "games_team_abandon");
	QToolButton *success = Button("组队成功", 120, "games_team_success");
	connect(abandon, &QToolButton::clicked, &dialog, &CDlgGamesRemind::on_close_clicked);
	connect(success, &QToolButton::clicked, &dialog, &CDlgGamesRemind::on_ok_clicked);
	layout->addLayout(Buttons({abandon, success}));
	return dialog.Run(flag);
}

// The chosen reason does not come back through the result but through the shared text read by
// GetRefuseReason. That text is set even when the form is dismissed, so the result has to be
// looked at before the reason is used.
int CDlgGamesRemind::ExecRefuseReason(bool &flag, QWidget *parent)
{
	CDlgGamesRemind dialog(parent);
	QVBoxLayout *layout = dialog.BuildFrame(QSize(260, 275), Utf8("请选择拒绝理由"));
	auto *column = new QVBoxLayout();
	column->setContentsMargins(25, 0, 0, 0);
	column->setSpacing(11);
	auto *group = new QButtonGroup(&dialog);
	struct Reason {
		const char *text;
		int width;
		void (CDlgGamesRemind::*slot)();
	};
	// Each text is written twice, here as the label and again in the slot that stores it. The two
	// must be changed together, or the stored reason differs from the one the host picked.
	const Reason reasons[] = {{"段位不匹配", 107, &CDlgGamesRemind::on_radio1_clicked},
				  {"大区不一致", 107, &CDlgGamesRemind::on_radio2_clicked},
				  {"开黑条件不匹配", 200, &CDlgGamesRemind::on_radio3_clicked},
				  {"未填写游戏资料", 200, &CDlgGamesRemind::on_radio4_clicked}};
	int index = 0;
	for (const Reason &r : reasons) {
		auto *radio = new QRadioButton(Utf8(r.text));
		radio->setObjectName(QString("games_reason%1").arg(++index));
		radio->setFixedSize(r.width, 18);
		radio->setStyleSheet(DialogTextStyle(12, 400, "212,212,212,0.8", "0,0,0,0", true));
		group->addButton(radio);
		connect(radio, &QRadioButton::clicked, &dialog, r.slot);
		column->addWidget(radio);
	}
	group->buttons().first()->setChecked(true);
	// setChecked does not emit clicked, so the slot of the first choice has not run. Without this
	// call the reason from an earlier run would still be stored while the first one appears
	// checked.
	SetReason(reasons[0].text);
	layout->addLayout(column);
	return dialog.RunWithOk(layout, flag);
}

// Has to come last in building a form: the stretch and the button go below whatever the caller has
// added, and the call returns only when the dialog ends.
int CDlgGamesRemind::RunWithOk(QVBoxLayout *layout, bool &flag)
{
	layout->addStretch();
	QToolButton *ok = Button("确定", 100, "games_remind_ok");
	connect(ok, &QToolButton::clicked, this, &CDlgGamesRemind::on_ok_clicked);
	layout->addLayout(Buttons({ok}));
	return Run(flag);
}

int CDlgGamesRemind::Run(bool &flag)
{
	const int result = exec();
	// Written on every run. An accept button gives 1 and false, a reject button 0 and false, the
	// title bar 0 and true. m_exitByTitle is never set back, so a dialog object is meant for a
	// single run.
	flag = m_exitByTitle;
	return result;
}

const char *CDlgGamesRemind::GetRefuseReason()
{
	std::lock_guard<std::mutex> lock(reason_mutex);
	return refuse_reason.c_str();
}

void CDlgGamesRemind::on_ok_clicked()
{
	accept();
}

void CDlgGamesRemind::on_close_clicked()
{
	reject();
}

// Gives the same result as on_close_clicked; the flag is the only trace that the title bar was
// used.
void CDlgGamesRemind::on_exit_clicked()
{
	m_exitByTitle = true;
	reject();
}

void CDlgGamesRemind::on_copy_clicked()
{
	// Copies the bare nickname as last set by SetPlayerInfo, without the caption shown in the
	// label.
	QApplication::clipboard()->setText(m_gameNick);
}

void CDlgGamesRemind::UpdateHeadImage(QString strImage, QWidget *pLabel)
{
	// Drops a picture whose label is null or is not this form's avatar.
	if (!pLabel || pLabel != m_avatar)
		return;
	// A backslash starts an escape in a style sheet, so a path containing one would not be found
	// by url().
	strImage.replace('\\', '/');
	pLabel->setStyleSheet(QString("border-image: url(%1); border-radius:32px;border-style:flat;"
				      "background-color:rgba(0,0,0,0);")
				  .arg(strImage));
}

// The four radio slots store their reason at the click and do not wait for the confirm button, so
// leaving through the title bar does not restore the earlier reason.
void CDlgGamesRemind::on_radio1_clicked()
{
	SetReason("段位不匹配");
}

void CDlgGamesRemind::on_radio2_clicked()
{
	SetReason("大区不一致");
}

void CDlgGamesRemind::on_radio3_clicked()
{
	SetReason("开黑条件不匹配");
}

void CDlgGamesRemind::on_radio4_clicked()
{
	SetReason("未填写游戏资料");
}
