/* taviPlugInVote: construction, layout, team cards, counting and the count-down.  The gift
 * list, the usage report and the chooser's slot are in vote-window-gifts.cpp. */
#include "vote-window.h"

#include "download-thread.h"
#include "message-dispatch.h"
#include "plug-link.h"
#include "title-bar.h"
#include "vote-counting.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

/* The pictures live in a static library: registered by hand, outside any namespace. */
static void InitCompanionResources()
{
	Q_INIT_RESOURCE(companion);
}

namespace taviplug
{

// Sets up the window in a fixed order: team records and settings first, since InitUi reads the
// mode, type, colour and times from them, then the link, then the widgets. Texts from the studio
// are delivered by the event loop, and the slots they reach use the labels and cards that InitUi
// creates.
taviPlugInVote::taviPlugInVote(const VoteOptions &options) : QDialog(nullptr)
{
	InitCompanionResources();
	setProperty("lastMsgId", QByteArray("none"));
	downloads_ = std::make_unique<DownloadThread>();
	// Creates the keys 1 to 6, on which the later loops and on_team_changed rely: a loop key n is
	// used directly as index n - 1 into the label array.
	for (int n = 1; n <= 6; n++)
		teams_[n] = VoteTeam();
	settings_.Load();
	settings_.SetInt("more_setting", 0);
	settings_.SetInt("times_start", options.times_start);
	settings_.SetInt("times", options.times);
	settings_.SetInt("voteType", options.vote_type);
	settings_.SetInt("voteMode", options.vote_mode);
	settings_.SetInt("noteColor", options.note_color);
	settings_.SetString("noteInfo", "请输入投票信息");

	link_ = new CIMtavi(this);
	link_->SetServerUrl(options.server_url);
	link_->SetReconnectInterval(options.reconnect_ms);
	// This call also opens the connection, so the address and the reconnect interval have to be
	// set before it.
	link_->SetMessageHandler(vote_message_dispatch, this);
	InitUi();
}

// Closing the link clears its handler, so no text can reach a window that is being torn down. The
// link is a child of this window, but deleting it here ends it while the window's members still
// exist; left to QObject's destructor it would outlive them.
taviPlugInVote::~taviPlugInVote()
{
	timer_.stop();
	downloads_.reset();
	link_->Close();
	delete link_;
}

// Each way of ending the dialog through done closes the link and stops the count-down before the
// dialog finishes. The destructor calls Close again, which returns at once the second time.
void taviPlugInVote::done(int r)
{
	link_->Close();
	timer_.stop();
	QDialog::done(r);
}

static QString QuestionStyle(const char *family, int note_color)
{
	const QColor c = NoteColor(note_color);
	return QString::fromUtf8("QLineEdit{background:transparent;font-size:16px;font-family:%1;"
				 "font-weight:440;color:rgba(%2,%3,%4,1);border-radius:8px;"
				 "padding-left:10px;}")
	    .arg(QString::fromUtf8(family))
	    .arg(c.red())
	    .arg(c.green())
	    .arg(c.blue());
}

// A title bar with its three buttons hidden, which leaves a bare strip for the window's left,
// right and bottom edges.
static CTitleBar *DragStrip(QWidget *owner)
{
	CTitleBar *strip = new CTitleBar("", owner);
	strip->SetMinHidden(true);
	strip->SetMaxHidden(true);
	strip->SetCloseHidden(true);
	return strip;
}

void taviPlugInVote::InitUi()
{
	CTitleBar *bottom = DragStrip(this);
	bottom->setFixedHeight(10);
	CTitleBar *left = DragStrip(this);
	left->setFixedWidth(23);
	CTitleBar *right = DragStrip(this);
	right->setFixedWidth(21);

	question_ = new QLineEdit(this);
	question_->setFixedSize(550, 30);
	question_->setMaxLength(33);
	question_->setContextMenuPolicy(Qt::NoContextMenu);
	question_->setPlaceholderText(
	    QString::fromUtf8("此处填写投票问题（如：想看主播化妆还是卸妆？）"));
	question_->setStyleSheet(QuestionStyle("微软雅黑", settings_.GetInt("noteColor")));

	count_down_ = new QLabel(this);
	count_down_->setFixedSize(165, 28);
	count_down_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	count_down_->setStyleSheet("QLabel{background-color:#4219E3;border-radius:14px;"
				   "color:white;font-size:15px;padding-right:7px;}");
	// The clock is placed by fixed coordinates inside the label, not by a layout. The label's text
	// is right-aligned, which keeps the left end free for it.
	QLabel *clock = new QLabel(count_down_);
	clock->setGeometry(8, 1, 26, 26);
	clock->setStyleSheet("background:transparent;");
	clock->setPixmap(QPixmap(":/res/resource/clock.png").scaled(26, 26));

	team_area_ = new QWidget(this);
	team_area_->setObjectName("teamArea");
	team_area_->setFixedSize(730, 60);
	team_area_->setAttribute(Qt::WA_StyledBackground);
	// The rule names the object, so the colour and radius stay with this area; a rule without a
	// selector would pass to the child widgets as well.
	team_area_->setStyleSheet("#teamArea{background-color:#D73A9A;border-radius:20px;}");
	// The cards are created as children of team_area_ and laid out in it, so the area must exist
	// first.
	InitTeams();

	QVBoxLayout *timer_column = new QVBoxLayout;
	timer_column->setContentsMargins(0, 0, 0, 0);
	timer_column->setSpacing(0);
	timer_column->addWidget(count_down_);
	timer_column->addSpacing(3);
	QHBoxLayout *top = new QHBoxLayout;
	top->setContentsMargins(0, 0, 5, 0);
	top->setSpacing(0);
	top->addLayout(timer_column);
	top->addWidget(question_);
	top->addStretch();

	QVBoxLayout *column = new QVBoxLayout;
	column->setContentsMargins(0, 5, 0, 0);
	column->setSpacing(5);
	column->addLayout(top);
	column->addWidget(team_area_);
	column->addWidget(bottom);
	column->addStretch();

	frame_ = new QFrame(this);
	frame_->setObjectName("voteFrame");
	frame_->setFixedSize(774, 110);
	frame_->setStyleSheet("#voteFrame{background-color:rgba(31,8,88,1);border-radius:3px;}");
	QHBoxLayout *row = new QHBoxLayout(frame_);
	row->setContentsMargins(0, 0, 0, 0);
	row->setSpacing(0);
	row->addWidget(left);
	row->addLayout(column);
	row->addWidget(right);

	QVBoxLayout *outer = new QVBoxLayout(this);
	outer->setContentsMargins(0, 0, 0, 0);
	outer->addWidget(frame_);

	move(5, 40);
	setFixedSize(774, 110);
	QGraphicsDropShadowEffect *shadow = new QGraphicsDropShadowEffect(this);
	shadow->setOffset(0, 10);
	shadow->setColor(QColor(0, 0, 0, 48));
	shadow->setBlurRadius(40);
	frame_->setGraphicsEffect(shadow);

	// Starting here goes through the same slot as a host command, so a negative length from the
	// options is also held at 0 and stored back.
	if (settings_.GetInt("times_start"))
		on_start_time_clicked(settings_.GetInt("times"));
	else
		count_down_->hide();
	// The timer may already be running, but its first timeout is delivered by the event loop, so
	// connecting after the start loses no tick.
	connect(&timer_, &QTimer::timeout, this, &taviPlugInVote::on_timer_event);
}

void taviPlugInVote::InitTeams()
{
	// All six cards are made whatever the mode, because keyword, ticket and gift updates index the
	// arrays without a null check. Cards beyond the mode are just hidden.
	for (int n = 1; n <= 6; n++)
		cards_[n - 1] = CreateTeamCard(n);
	const int m = settings_.GetInt("voteMode");
	// Holds the number of visible cards between 2 and 6: mode 0 shows 2, mode 4 shows 4 and mode 9
	// shows 6.
	const int shown = m < 2 ? 2 : m > 6 ? 6 : m;
	for (int n = shown + 1; n <= 6; n++)
		cards_[n - 1]->hide();
	const int left = m == 2 ? 170 : m == 3 ? 70 : m == 4 ? 20 : 5;
	QHBoxLayout *row = new QHBoxLayout(team_area_);
	row->setContentsMargins(left, 5, 5, 5);
	row->setSpacing(0);
	for (QWidget *card : cards_)
		row->addWidget(card);
	for (QLineEdit *edit : keyword_edits_)
		connect(edit, &QLineEdit::textChanged, this, &taviPlugInVote::on_team_changed);
}

// Besides building the widgets, this resets the gift of team n to its default, so the team has an
// id and a price to count with before the room's list arrives. The card's widgets are stored at
// index n - 1.
QWidget *taviPlugInVote::CreateTeamCard(int n)
{
	QWidget *card = new QWidget(team_area_);
	card->setAttribute(Qt::WA_StyledBackground);
	card->setStyleSheet("background-color:#D73A9A;");

	const DefaultGift &gift = DefaultGiftOfTeam(n);
	VoteTeam &team = teams_[n];
	team.product_id = gift.id;
	team.product = VoteProduct();
	team.product.name = QString::fromUtf8(gift.name);
	team.product.price = gift.price;

	QPushButton *button = new QPushButton(card);
	button->setFixedSize(50, 50);
	button->setStyleSheet(QString("QPushButton{border-image:url(%1);"
				      "background-color:rgba(223,99,176,1);border-radius:25px;}")
				  .arg(gift.picture));
	button->setToolTip(QString::fromUtf8("点击更换礼物"));
	// Type 2 counts keyword texts, so the card offers no gift button.
	if (settings_.GetInt("voteType") == 2)
		button->hide();
	connect(button, &QPushButton::clicked, this, &taviPlugInVote::on_products_clicked);

	QLineEdit *edit = new QLineEdit(card);
	edit->setFixedHeight(20);
	edit->setMaxLength(16);
	edit->setContextMenuPolicy(Qt::NoContextMenu);
	edit->setPlaceholderText(QString::fromUtf8("填写"));
	edit->setStyleSheet("QLineEdit{color:white;font-size:17px;background:transparent;"
			    "border:none;}");
	// The object name carries the team number back to on_team_changed, which reads it from the
	// sender. Renaming the edit would cut its keyword off from the team.
	edit->setObjectName(QString::number(n));

	QLabel *tickets = new QLabel(QString::fromUtf8("0票"), card);
	tickets->setFixedHeight(20);
	tickets->setMinimumWidth(80);
	tickets->setStyleSheet("QLabel{font-size:17px;color:rgba(254,254,254,1);}");

	QVBoxLayout *texts = new QVBoxLayout;
	texts->setContentsMargins(0, 0, 0, 0);
	texts->setSpacing(0);
	texts->addStretch();
	texts->addWidget(edit);
	texts->addSpacing(3);
	texts->addWidget(tickets);
	texts->addStretch();
	QHBoxLayout *layout = new QHBoxLayout(card);
	layout->setContentsMargins(10, 0, 11, 0);
	layout->addWidget(button);
	layout->addLayout(texts);

	gift_buttons_[n - 1] = button;
	keyword_edits_[n - 1] = edit;
	ticket_labels_[n - 1] = tickets;
	return card;
}

// Copies the team's total to its label; changing tickets does not redraw by itself, so each change
// must be followed by this call or set the label itself. n must be from 1 to 6.
void taviPlugInVote::ShowTickets(int n)
{
	ticket_labels_[n - 1]->setText(QString::fromUtf8("%1票").arg(teams_[n].tickets));
}

void taviPlugInVote::on_cancel_clicked()
{
	done(0);
}

void taviPlugInVote::on_team_changed(QString text)
{
	// When the slot is called directly, with no sending object, n becomes 0, which is no team, and
	// the text is ignored.
	const int n = sender() ? sender()->objectName().toInt() : 0;
	auto team = teams_.find(n);
	if (team != teams_.end())
		team->second.keyword = text.toUtf8().toStdString();
}

// Counts one vote for each team whose keyword equals the whole text, byte for byte in UTF-8: the
// keyword "1" matches "1" but not "11" or "1 ". Two teams with the same keyword both gain a vote.
// In any type but 2 nothing is counted.
void taviPlugInVote::on_text_message(const char *nick, const char *text)
{
	Q_UNUSED(nick);
	if (settings_.GetInt("voteType") != 2 || !text)
		return;
	for (auto &[n, team] : teams_) {
		if (team.keyword == text) {
			team.tickets += 1;
			ShowTickets(n);
		}
	}
}

// Counts a gift for every team that has it, so teams sharing a gift all gain. The unit price is
// worked out afresh for each message, so a change of gift or mode applies from the next gift on;
// tickets already counted are not converted.
void taviPlugInVote::on_gift_message(const char *nick, const char *product_id, int buyTimes)
{
	Q_UNUSED(nick);
	if (settings_.GetInt("voteType") != 1 || !product_id)
		return;
	int32_t prices[6];
	for (int n = 1; n <= 6; n++)
		prices[n - 1] = teams_[n].product.price;
	const int32_t unit = TicketUnitPrice(prices, settings_.GetInt("voteMode"));
	for (auto &[n, team] : teams_) {
		if (team.product_id == product_id) {
			// In mode 2 with prices 9 and 19, three gifts of 19 give (4 + 19) / 9 = 2 tickets
			// each, so 6 in all. The price comes from the team's own record, not from the message.
			team.tickets += GiftTickets(unit, team.product.price, buyTimes);
			ShowTickets(n);
		}
	}
}

void taviPlugInVote::on_type_clicked(int type)
{
	// The counting slots read this value for each message, so a new type applies from the next
	// one.
	settings_.SetInt("voteType", type);
}

void taviPlugInVote::on_mode_clicked(int mode)
{
	settings_.SetInt("voteMode", mode);
}

// Starts or restarts the count-down: QTimer drops the running interval, so the first tick comes a
// full second after this call. The length is stored after it has been held at 0 or more, and the
// opening value is shown at once without waiting for a tick.
void taviPlugInVote::on_start_time_clicked(int times)
{
	remaining_ = CountDownLength(times);
	count_down_->show();
	timer_.start(1000);
	settings_.SetInt("times_start", 1);
	settings_.SetInt("times", remaining_);
	count_down_->setText(CountDownText((uint32_t)remaining_));
}

void taviPlugInVote::on_timer_event()
{
	// From 2, the ticks show 1, then 0, and the third one finds d at 0 and stops the timer.
	// remaining_ starts at 0 or above and ticking ends at 0, so d - 1 is not negative where it is
	// cast to unsigned. It is left at -1 afterwards, and the next start sets it anew.
	const int32_t d = remaining_;
	remaining_ = d - 1;
	if (d != 0) {
		count_down_->setText(CountDownText((uint32_t)(d - 1)));
	} else {
		count_down_->setText(QString::fromUtf8("倒计时 00分00秒"));
		timer_.stop();
	}
}

// remaining_ is left as it is, but a later start takes its own length, so the count does not
// resume from here.
void taviPlugInVote::on_stop_time_clicked()
{
	timer_.stop();
	count_down_->hide();
	settings_.SetInt("times_start", 0);
}

void taviPlugInVote::on_clear_tickets_clicked()
{
	// Covers the hidden teams too, so no old total remains with them. Keywords and gifts are kept.
	for (auto &[n, team] : teams_) {
		team.tickets = 0;
		ticket_labels_[n - 1]->setText(QString::fromUtf8("0票"));
	}
}

void taviPlugInVote::on_update_packets_clicked(bool add_packets, int teams, int packets)
{
	// teams is the number of one team. An unknown number must stop here: teams_[teams] would add a
	// new record, and the label index would leave its array.
	if (teams < 1 || teams > 6)
		return;
	VoteTeam &team = teams_[teams];
	// Subtracting 5 from a total of 3 gives 0, not -2.
	team.tickets = UpdatedTickets(team.tickets, add_packets, packets);
	ShowTickets(teams);
}

void taviPlugInVote::on_node_clicked(int note_color)
{
	// 0 stands for no change, so it keeps the present colour instead of turning the text black.
	if (note_color == 0)
		return;
	question_->setStyleSheet(QuestionStyle("黑体", note_color));
	question_->repaint();
	const QColor c = NoteColor(note_color);
	// Rebuilds the number from its three channels, so bits above the lowest 24 are not stored:
	// 0x1FF1385 becomes 0xFF1385.
	settings_.SetInt("noteColor", c.red() * 65536 + c.green() * 256 + c.blue());
}

} // namespace taviplug
