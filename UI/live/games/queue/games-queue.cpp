/* CDlgGamesQueue: the window, the refill, the pictures and the invite road. */
#include "games-queue.h"

#include "chat-room-manager.h"
#include "games-info.h"
#include "games-pictures.h"
#include "games-queue-rules.h"
#include "games-remind.h"
#include "games-requests.h"
#include "games-rule-page.h"
#include "live-dialog-style.h"
#include "live-shell-resources.h"
#include "persion-item.h"
#include "service-call.h"
#include "title-bar.h"

#include <util/base.h>

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMoveEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

QString Utf8(const char *text)
{
	return QString::fromUtf8(text);
}

const char kRadioStyle[] =
    "QRadioButton{font-size:12px;color:rgba(212,212,212,0.8);background:transparent;}"
    "QRadioButton::indicator{width:25px;height:25px;}"
    "QRadioButton::indicator:checked{image:url(:/UI/images/res/radio-on.1e0835c2.svg);}"
    "QRadioButton::indicator:unchecked{image:url(:/UI/images/res/radio-off.cfc2533f.svg);}";

QString TicketsStyle()
{
	return DialogTextStyle(12, 400, "212,212,212,0.7", "0,0,0,0", true) +
	       "padding-top:6px;padding-right:5px;";
}

QListWidget *Zone(const char *name)
{
	auto *list = new QListWidget();
	list->setObjectName(name);
	list->setFixedSize(326, 287);
	list->setViewMode(QListView::ListMode);
	list->setResizeMode(QListView::Adjust);
	list->setSpacing(5);
	list->setDragEnabled(false);
	list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list->setStyleSheet("QListWidget{background:transparent;border:none;}"
			    "QScrollBar:vertical{width:4px;background:transparent;}");
	return list;
}

QLabel *ZoneLabel(const char *name, const QString &text)
{
	auto *label = new QLabel(text);
	label->setObjectName(name);
	label->setFixedSize(80, 21);
	label->setStyleSheet(DialogTextStyle(12, 400, "212,212,212,0.8", "0,0,0,0", true));
	return label;
}

/* A player's card as the invitation shows it, asked on a worker thread with the signed-in
 * session's ids. */
PlayerCard FetchPlayerCard(const std::string &taviid)
{
	chatRoomManager &session = Singleton<chatRoomManager>::get_instance();
	PlayerCard out;
	zub_data_t *card = zub_data_create();
	// 0 is success. The fields below are filled in either case, so callers must look at ok before
	// using them.
	out.ok =
	    games::RequestPlayerCard(session.GetSessionId().c_str(), session.GetRoomId().c_str(),
				     taviid.c_str(), card, out.error) == 0;
	const std::pair<const char *, std::string *> fields[] = {{"avatar", &out.avatar},
								 {"game_nick", &out.nick},
								 {"region", &out.region},
								 {"rank", &out.rank},
								 {"single", &out.single}};
	for (const auto &f : fields) {
		// Assigning a null pointer to a std::string is undefined, so a missing field becomes "".
		// The copies also let the card object be released before returning.
		const char *text = zub_data_get_string(card, f.first);
		*f.second = text ? text : "";
	}
	zub_data_release(card);
	return out;
}

} // namespace

// The two set-up calls come before BuildWindow, whose style sheets name images by ":/" resource
// paths. The info window is a child of this one and stays hidden until on_setting_clicked shows
// it.
CDlgGamesQueue::CDlgGamesQueue(QWidget *parent) : QDialog(parent)
{
	games::RegisterGamesMetaTypes();
	InitLiveShellResources();
	BuildWindow();
	m_info = new CWndGamesInfo(this);
	m_info->hide();
}

void CDlgGamesQueue::BuildWindow()
{
	MakeToolDialog(this);
	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 20);
	layout->setSpacing(15);

	m_titleBar = CreateDialogTitleBar(this, Utf8("开黑模式(开启中)"),
					  DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0", true));
	// Placeholder text until UpdateGamesGroups brings the real number of tickets.
	m_titleBar->SetRuleButton(false, Utf8("当期: 500张车票  "), TicketsStyle());
	connect(m_titleBar, &CTitleBar::OnClose, this, &CDlgGamesQueue::on_close_clicked);
	layout->addWidget(m_titleBar);

	auto *state = new QHBoxLayout();
	state->setContentsMargins(25, 0, 25, 0);
	auto *caption = new QLabel(Utf8("游戏状态"));
	caption->setFixedSize(55, 21);
	caption->setStyleSheet(DialogTextStyle(12, 400, "212,212,212,0.8", "0,0,0,0", true));
	state->addWidget(caption);
	m_startRadio = new QRadioButton(Utf8("可排队"));
	m_startRadio->setObjectName("games_queue_start");
	m_startRadio->setFixedSize(80, 21);
	m_pauseRadio = new QRadioButton(Utf8("暂停排队"));
	m_pauseRadio->setObjectName("games_queue_pause");
	m_pauseRadio->setFixedSize(85, 21);
	for (QRadioButton *radio : {m_startRadio, m_pauseRadio}) {
		radio->setStyleSheet(kRadioStyle);
		state->addWidget(radio);
	}
	m_startRadio->setChecked(true);
	// Connected to clicked, not toggled: SetStarted changes these buttons on a refill, and that
	// must not send onStart back out as if the host had chosen it.
	connect(m_startRadio, &QRadioButton::clicked, this, &CDlgGamesQueue::on_game_start_clicked);
	connect(m_pauseRadio, &QRadioButton::clicked, this, &CDlgGamesQueue::on_game_pause_clicked);
	state->addStretch();
	const QString toolStyle = DialogTextStyle(12, 400, "212,212,212,0.7", "0,0,0,0", true);
	QToolButton *rule = CreateToolButton(55, 21, Utf8("规则说明"), toolStyle);
	rule->setObjectName("games_queue_rule");
	connect(rule, &QToolButton::clicked, this, &CDlgGamesQueue::on_rule_clicked);
	state->addWidget(rule);
	auto *separator = new QFrame();
	separator->setFixedSize(1, 12);
	separator->setStyleSheet("background-color:rgba(212,212,212,0.3);");
	state->addWidget(separator);
	m_settingButton = CreateToolButton(55, 21, Utf8("我的设置"), toolStyle);
	m_settingButton->setObjectName("games_queue_setting");
	connect(m_settingButton, &QToolButton::clicked, this, &CDlgGamesQueue::on_setting_clicked);
	state->addWidget(m_settingButton);
	layout->addLayout(state);

	auto *zones = new QHBoxLayout();
	zones->setContentsMargins(25, 0, 25, 0);
	auto *vip = new QVBoxLayout();
	m_vipLabel = ZoneLabel("games_queue_vip_label", Utf8("VIP区(0人)"));
	m_vipList = Zone("games_queue_vip");
	vip->addWidget(m_vipLabel);
	vip->addWidget(m_vipList);
	auto *normal = new QVBoxLayout();
	m_normalLabel = ZoneLabel("games_queue_normal_label", Utf8("普通区(0人)"));
	m_normalList = Zone("games_queue_normal");
	normal->addWidget(m_normalLabel);
	normal->addWidget(m_normalList);
	zones->addLayout(vip);
	zones->addLayout(normal);
	layout->addLayout(zones);

	auto *refresh = new QToolButton();
	refresh->setObjectName("games_queue_refresh");
	refresh->setFixedSize(76, 32);
	refresh->setText(Utf8("     刷新"));
	refresh->setStyleSheet(GreyButtonStyle());
	auto *flush = new QLabel(refresh);
	flush->setFixedSize(15, 15);
	flush->move(12, 9);
	flush->setStyleSheet("border-image:url(:/res/images/UI/flush.png);background:transparent;");
	connect(refresh, &QToolButton::clicked, this, &CDlgGamesQueue::on_game_freshen_clicked);
	layout->addLayout(CentredRow(refresh));

	// 710 at x 5 and 464 at y 40 leave 5 on each side and 10 below in the 720 x 514 window, so
	// panel and window sizes change together.
	CreateDialogPanel(this, QPoint(5, 40), QSize(710, 464),
			  "QFrame#dialog_panel{background-color:rgba(46,46,46,1);border-radius:2px;}",
			  layout);
	setFixedSize(720, 514);
}

void CDlgGamesQueue::SetModeTitle(bool open)
{
	m_titleBar->SetTitle(Utf8("开黑模式(%1中)").arg(Utf8(open ? "开启" : "暂停")),
			     DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0", true)
				 .toUtf8()
				 .constData());
}

// The row widgets are looked up through their items, so this has to happen before clear() removes
// the items.
void CDlgGamesQueue::ClearZone(QListWidget *list)
{
	/* A row may still be on the call stack (the invite dialog runs from its button):
	 * rows go when the event loop gets back to them. */
	for (int i = 0; i < list->count(); i++)
		if (QWidget *row = list->itemWidget(list->item(i)))
			row->deleteLater();
	list->clear();
}

// Builds one row per record and returns how many of those players are not teamed yet, not the
// number of rows: three records with one teamed give 2. missing is the log text for an empty slot
// in the array, which is skipped.
int CDlgGamesQueue::FillZone(zub_data_t *groups, const char *key, int vip, QListWidget *list,
			     const char *missing)
{
	int waiting = 0;
	zub_data_array_t *array = zub_data_get_array(groups, key);
	for (size_t i = 0, n = zub_data_array_count(array); i < n; i++) {
		zub_data_t *record = zub_data_array_item(array, i);
		if (!record) {
			blog(LOG_ERROR, "%s", missing);
			continue;
		}
		// The service's record is marked with its zone here, before the row is built from it.
		zub_data_set_int(record, "vip", vip);
		auto *row = new CPersionItem(record, this);
		// Constructing the item with the list as parent already appends it; the row widget is then
		// laid over it.
		auto *item = new QListWidgetItem(list);
		item->setSizeHint(QSize(275, 38));
		list->setItemWidget(item, row);
		/* Queued: the invite dialog then runs from the event loop, not under the row's
		 * button, which a refill may remove. */
		connect(row, &CPersionItem::throwUserCard, this, &CDlgGamesQueue::on_invite_clicked,
			Qt::QueuedConnection);
		connect(row, &CPersionItem::throwFinish, this, &CDlgGamesQueue::on_finish_clicked,
			Qt::QueuedConnection);
		// Not queued: these slots run at once in the same thread, so LoadImage stamps the picture
		// with the refill that made the row.
		connect(row, &CPersionItem::throwHead, this, &CDlgGamesQueue::on_head_clicked);
		connect(row, &CPersionItem::throwIcon, this, &CDlgGamesQueue::on_icon_clicked);
		if (zub_data_get_int(record, "teamStatus") == 0)
			waiting++;
		zub_data_release(record);
	}
	zub_data_array_release(array);
	return waiting;
}

// Replaces the window's contents with a service answer and returns the number of waiting players
// from both zones. A null answer returns -1 and changes nothing. Parts missing from the answer
// leave their controls as they were, though the rows are cleared in any case.
int CDlgGamesQueue::UpdateGamesGroups(zub_data_t *data)
{
	if (!data) {
		blog(LOG_WARNING, "update games groups failed games_setting nullptr");
		return -1;
	}
	// The new number must be in place before FillZone builds rows, since LoadImage stamps pictures
	// with it. Downloads begun for the old rows carry the old number and are dropped by
	// StillWanted.
	m_refill++;
	m_heads.clear();
	m_icons.clear();
	ClearZone(m_vipList);
	ClearZone(m_normalList);

	if (zub_data_t *setting = zub_data_get_obj(data, "games_setting")) {
		m_info->SetGamesInfo(setting);
		m_rule = QString::fromUtf8(zub_data_get_string(setting, "rule"));
		// Only 1 counts as open; 0 or a missing value shows the queue as paused.
		const bool open = zub_data_get_int(setting, "can_checkin") == 1;
		SetStarted(open);
		SetModeTitle(open);
		zub_data_release(setting);
	}
	int waiting = 0;
	if (zub_data_t *groups = zub_data_get_obj(data, "games_groups")) {
		// The headings show the service's own counts, while the returned number is counted from
		// the records.
		m_vipLabel->setText(Utf8("VIP区(%1人)").arg(zub_data_get_int(groups, "vip_count")));
		m_titleBar->SetRuleButton(
		    false, Utf8("当期: %1张车票").arg(zub_data_get_int(groups, "tickets")),
		    TicketsStyle());
		waiting += FillZone(groups, "vip_array", 1, m_vipList,
				    "update games groups failed vip item  nullptr");
		blog(LOG_ERROR, "update games groups VIP persion :%d",
		     (int)zub_data_get_int(groups, "vip_count"));
		m_normalLabel->setText(
		    Utf8("普通区(%1人)").arg(zub_data_get_int(groups, "normal_count")));
		waiting += FillZone(groups, "normal_array", 0, m_normalList,
				    "update games groups failed normal item  nullptr");
		zub_data_release(groups);
	}
	if (m_invite) {
		/* The open invitation's card is asked again off the interface thread and
		 * filled in if that invitation is still open when the answer comes. */
		QPointer<CDlgGamesRemind> invite = m_invite;
		// A copy of the id, so the worker thread never touches the dialog.
		const std::string remote = m_invite->PlayerId().toStdString();
		RunServiceCall<PlayerCard>(
		    this, [remote]() { return FetchPlayerCard(remote); },
		    [this, invite](const PlayerCard &card) {
			    // The guarded pointer reads null once the dialog is deleted, and the comparison
			    // with m_invite rejects an answer for an invitation that has ended or been
			    // replaced.
			    if (!card.ok || !invite || invite != m_invite)
				    return;
			    invite->SetPlayerInfo(card.nick.c_str(), card.region.c_str(),
						  card.rank.c_str(), card.single.c_str());
		    });
	}
	return waiting;
}

// setChecked sends no clicked signal, so a state that came from the service does not go out again
// through onStart.
void CDlgGamesQueue::SetStarted(bool open)
{
	(open ? m_startRadio : m_pauseRadio)->setChecked(true);
}

void CDlgGamesQueue::on_game_start_clicked(bool checked)
{
	// Acts only when the button ends up checked. The title changes at once, without waiting for an
	// answer; the next refill sets it from "can_checkin".
	if (!checked)
		return;
	emit onStart(true);
	SetModeTitle(true);
}

void CDlgGamesQueue::on_game_pause_clicked(bool checked)
{
	if (!checked)
		return;
	emit onStart(false);
	SetModeTitle(false);
}

void CDlgGamesQueue::on_game_freshen_clicked()
{
	// Only asks for new data; the rows change when UpdateGamesGroups is called with it.
	emit onFreshen();
}

// Fetches the player's card first and opens the dialog when it arrives. Clicks made while a
// request is running are ignored. The card is taken by value because the row that sent it may be
// gone by then.
void CDlgGamesQueue::on_invite_clicked(games::zub_user_card_t card)
{
	if (m_inviting)
		return;
	m_inviting = true;
	const std::string taviid = card.taviid.toStdString();
	RunServiceCall<PlayerCard>(
	    this, [taviid]() { return FetchPlayerCard(taviid); },
	    [this, card](const PlayerCard &answer) {
		    // Cleared before OfferInvite, which does not return until the host has closed its
		    // dialogs, so the flag covers the request alone.
		    m_inviting = false;
		    OfferInvite(card, answer);
	    });
}

// Runs the invitation and then, unless it was accepted, the dialog for the refusal reason.
// Accepting the first emits onInvite, accepting the second emits onRefuse, and dismissing both
// emits neither. A failed card request is only logged and no dialog opens.
void CDlgGamesQueue::OfferInvite(const games::zub_user_card_t &card, const PlayerCard &answer)
{
	if (!answer.ok) {
		blog(LOG_DEBUG, "request player card failed [info:%s]", answer.error.c_str());
		return;
	}
	const std::string taviid = card.taviid.toStdString();
	auto *dialog = new CDlgGamesRemind();
	dialog->SetupInvite(taviid.c_str(), answer.avatar.c_str(), card.name.toUtf8().constData(),
			    answer.nick.c_str(), answer.region.c_str(), answer.rank.c_str(),
			    answer.single.c_str());
	// exec() runs its own event loop, so a refill can arrive while the invitation is open.
	// UpdateGamesGroups finds the dialog through m_invite and renews its details.
	m_invite = dialog;
	const int result = dialog->exec();
	// Reset before the delete, so no later refill sees the finished dialog; the result was taken
	// while it still existed.
	m_invite = nullptr;
	delete dialog;
	if (result == QDialog::Accepted) {
		emit onInvite(taviid.c_str());
		return;
	}
	bool flag = false;
	// The reason is read only after its dialog was accepted.
	if (CDlgGamesRemind::ExecRefuseReason(flag, nullptr) == QDialog::Accepted)
		on_refuse_clicked(card, Utf8(CDlgGamesRemind::GetRefuseReason()));
}

void CDlgGamesQueue::on_refuse_clicked(games::zub_user_card_t card, QString reason)
{
	emit onRefuse(card.taviid.toUtf8().constData(), reason.toUtf8().constData());
}

void CDlgGamesQueue::on_finish_clicked(games::zub_user_card_t card)
{
	emit onFinish(card.taviid.toUtf8().constData());
}

// Decides on the interface thread whether a finished download may still be shown. The label must
// exist, its refill must be the current one, and the map must hold an entry for that same label
// and refill; otherwise the picture is dropped.
bool CDlgGamesQueue::StillWanted(const ImageMap &map, const games::zub_image_info_t &info) const
{
	QWidget *label = info.label.data();
	if (!label || info.refill != m_refill)
		return false;
	const auto found = map.find(label);
	return found != map.end() && found->second.refill == info.refill &&
	       found->second.label == label;
}

void CDlgGamesQueue::LoadImage(ImageMap &map, games::zub_image_info_t info, bool icon)
{
	if (!info.label)
		return;
	// Stamp and map entry come before the download starts, because the completion is judged by
	// both. If LoadPicture refuses the picture, the entry stays unused until the next refill
	// clears the map, and the label keeps its look.
	info.refill = m_refill;
	map[info.label.data()] = info;
	games::LoadPicture(this, info,
			   [this, icon](const QString &path, const games::zub_image_info_t &done) {
				   // The map is chosen again by icon when the download ends, so heads and icons
				   // are each checked against their own entries.
				   if (!StillWanted(icon ? m_icons : m_heads, done))
					   return;
				   if (icon)
					   UpdateIconImage(path, done.label.data());
				   else
					   UpdateHeadImage(path, done.label.data());
			   });
}

void CDlgGamesQueue::on_head_clicked(games::zub_image_info_t info)
{
	LoadImage(m_heads, info, false);
}

void CDlgGamesQueue::on_icon_clicked(games::zub_image_info_t info)
{
	LoadImage(m_icons, info, true);
}

void CDlgGamesQueue::UpdateHeadImage(QString strImage, QWidget *pLabel)
{
	if (!pLabel)
		return;
	// A backslash is an escape character in a style sheet, so a Windows path needs forward slashes
	// inside url().
	strImage.replace('\\', '/');
	pLabel->setStyleSheet(QString("border-image: url(%1); border-radius:16px;border-style:flat;"
				      "background-color:rgba(0,0,0,0);")
				  .arg(strImage));
}

void CDlgGamesQueue::UpdateIconImage(QString strImage, QWidget *pLabel)
{
	if (!pLabel)
		return;
	strImage.replace('\\', '/');
	const QString png = games::IconPngPath(strImage);
	/* The icon counter starts again in every run, so a file of this name may be an
	 * earlier run's other icon. */
	QFile::remove(png);
	// QFile::rename does not overwrite, which is why the target is removed first. If renaming
	// fails, the label keeps its present look.
	if (!QFile::rename(strImage, png))
		return;
	pLabel->setStyleSheet(
	    QString("border-image: url(%1);background-color:rgba(0,0,0,0);").arg(png));
}

void CDlgGamesQueue::on_rule_clicked()
{
	// Before the first refill m_rule is empty. That case and a refused address both fall back to
	// the default page, so the button has a page to ask for either way.
	QUrl url = games::AllowedRuleUrl(m_rule);
	if (url.isEmpty())
		url = games::DefaultRuleUrl();
	games::OpenRulePage(url);
}

void CDlgGamesQueue::on_setting_clicked()
{
	if (m_info->isHidden())
		m_info->show();
	// One pixel right and back again: from x 100 to 101 to 100. The window ends where it was, but
	// moveEvent runs and puts the info window in place; moving to the same position would send no
	// event.
	move(x() + 1, y());
	move(x() - 1, y());
}

void CDlgGamesQueue::on_close_clicked()
{
	// Hidden, not destroyed: rows, rule and maps stay, and UpdateGamesGroups can go on filling the
	// window.
	hide();
}

void CDlgGamesQueue::moveEvent(QMoveEvent *event)
{
	QDialog::moveEvent(event);
	// Keeps the info window at a fixed offset, also while it is hidden: a move to (100, 200) puts
	// it at (550, 275).
	m_info->move(event->pos() + QPoint(450, 75));
}
