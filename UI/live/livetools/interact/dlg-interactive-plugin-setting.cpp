/* The vote counter's control dialog. */
#include "dlg-interactive-plugin-setting.h"

#include "live-dialog-style.h"
#include "title-bar.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QDebug>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

/* Q_INIT_RESOURCE must be used outside any namespace. */
static void InitVoteCounterResources()
{
	Q_INIT_RESOURCE(interact);
}

namespace
{

// Colours are passed as bare "r,g,b,a" channels because the style builders put them inside
// rgba(...) themselves.
const char kTextColour[] = "212,212,212,0.8";

// The on look swaps the light and dark colours to mark a running count, a pause or a shown timer.
// Each result is a complete style sheet, so setting the other one undoes it fully.
QString ButtonLook(bool on)
{
	if (on)
		return "QPushButton{color:rgba(69,69,69,1);background-color:rgba(212,212,212,0.8);"
		       "border:none;border-radius:5px;font-size:10px;}"
		       "QPushButton:hover{color:rgba(69,69,69,0.6);"
		       "background-color:rgba(212,212,212,0.6);}"
		       "QPushButton:pressed{background-color:rgba(69,69,69,0.4);}";
	return "QPushButton{color:rgba(212,212,212,0.8);background-color:rgba(69,69,69,1);"
	       "border:none;border-radius:5px;font-size:10px;}"
	       "QPushButton:hover{background-color:rgba(69,69,69,0.6);}"
	       "QPushButton:pressed{background-color:rgba(69,69,69,0.4);}";
}

// Both arguments are channel lists such as "34,34,34,1"; the first replaces %1 and the second %2.
QString FieldLook(const char *background, const char *text)
{
	return QString("QLineEdit{font-size:12px;background-color:rgba(%1);color:rgba(%2);"
		       "border:none;border-radius:4px;}")
	    .arg(background, text);
}

/* The radio buttons are 16 px high: the indicator leaves a pixel above and below so its
 * circle is never cut. */
QString RadioLook(const char *colour)
{
	return QString("QRadioButton{font-size:13px;color:rgba(%1);}"
		       "QRadioButton::indicator{width:14px;height:14px;}"
		       "QRadioButton::indicator:checked{image:url(:/UI/images/res/"
		       "radio-on.1e0835c2.svg);}"
		       "QRadioButton::indicator:unchecked{image:url(:/UI/images/res/"
		       "radio-off.cfc2533f.svg);}")
	    .arg(colour);
}

QLabel *Label(const char *text, int weight, const char *colour)
{
	auto *label = new QLabel(QString::fromUtf8(text));
	label->setTextFormat(Qt::PlainText);
	label->setStyleSheet(DialogTextStyle(13, weight, colour, "0,0,0,0", true));
	return label;
}

QLabel *SectionLabel(const char *text)
{
	return Label(text, 500, "212,212,212,0.9");
}

// A new button starts in the off look; the toggling slots replace the style later.
QPushButton *Button(const char *text, int width, const char *name)
{
	auto *button = new QPushButton(QString::fromUtf8(text));
	button->setObjectName(name);
	button->setFixedSize(width, 24);
	button->setCursor(Qt::PointingHandCursor);
	button->setStyleSheet(ButtonLook(false));
	return button;
}

/* A field for whole numbers 1 to 9999 without a context menu. */
QLineEdit *NumberField(int width, const char *name)
{
	auto *field = new QLineEdit;
	field->setObjectName(name);
	field->setFixedSize(width, 24);
	field->setAlignment(Qt::AlignCenter);
	// The validator treats an empty field as unfinished, not as wrong, so a slot can still find it
	// empty. That is why the slots read the number through interact::FieldValue.
	field->setValidator(
	    new QIntValidator(interact::kVoteFieldMin, interact::kVoteFieldMax, field));
	field->setToolTip(QString::fromUtf8("请输入1~9999之间的数值"));
	field->setContextMenuPolicy(Qt::NoContextMenu);
	field->setStyleSheet(FieldLook("34,34,34,1", kTextColour));
	return field;
}

// The widgets appear in list order and become children of the row; the stretch at the end keeps
// them to the left.
QWidget *Row(std::initializer_list<QWidget *> widgets, int spacing)
{
	auto *row = new QWidget;
	auto *layout = new QHBoxLayout(row);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(spacing);
	for (QWidget *widget : widgets)
		layout->addWidget(widget);
	layout->addStretch();
	return row;
}

} // namespace

DlgInteractivePlugInSetting::DlgInteractivePlugInSetting(QWidget *parent) : BaseWnd(parent)
{
	InitVoteCounterResources();
	MakeToolDialog(this);
	SetShadow(this, 10, 10);

	auto *column = new QVBoxLayout;
	column->setContentsMargins(0, 0, 0, 0);
	column->setSpacing(0);
	title_bar_ = CreateDialogTitleBar(this, QString::fromUtf8("计数器设置"),
					  DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0", true),
					  "background-color:#342d3d;border-radius:8px;");
	title_bar_->setFixedHeight(30);
	title_bar_->SetCloseIcon(":/UI/images/res/close.951fe363.svg");
	column->addWidget(title_bar_);

	auto *body = new QVBoxLayout;
	body->setContentsMargins(30, 10, 30, 20);
	body->setSpacing(8);
	// The entries of a braced list are evaluated in written order, so all these rows exist, and
	// the members they fill are set, before the loop places them.
	const struct {
		const char *label;
		QWidget *row;
	} sections[] = {
	    {"票数计算", BuildCountRow()},  {"显示倒计时", BuildTimerRow()},
	    {"投票方式", BuildTypeRow()},   {"模式选择", BuildModeRow()},
	    {"公告颜色", BuildColorRow()},
	};
	for (const auto &section : sections) {
		body->addWidget(SectionLabel(section.label));
		body->addWidget(section.row);
	}
	body->addWidget(SectionLabel("手动加减票"));
	auto *teams = new QVBoxLayout;
	teams->setSpacing(10);
	// Teams are numbered from 1 here and in the signals, while the member arrays are indexed with
	// team - 1.
	for (int team = 1; team <= interact::kVoteTeams; team++)
		teams->addWidget(BuildTeamRow(team));
	body->addLayout(teams);
	body->addStretch();
	column->addLayout(body);
	CreateDialogPanel(this, QPoint(10, 10), QSize(620, 650),
			  "QFrame#dialog_panel { background: #342d3d; border-radius: 8px; }",
			  column);
	adjustSize();

	connect(title_bar_, &CTitleBar::OnClose, this,
		&DlgInteractivePlugInSetting::on_cancel_clicked);
	// Ticking a radio in code emits no clicked signal, so the slot is called once by hand to bring
	// state_ and the team fields in line with the mode ticked in BuildModeRow. It needs the team
	// rows, hence its place at the end.
	on_mode_clicked();
}

QWidget *DlgInteractivePlugInSetting::BuildCountRow()
{
	start_button_ = Button("开始计票", 65, "start_btn");
	pause_button_ = Button("暂停计票", 65, "pause_btn");
	clear_button_ = Button("清空票数", 65, "clear_btn");
	connect(start_button_, &QPushButton::clicked, this,
		&DlgInteractivePlugInSetting::on_start_clicked);
	connect(pause_button_, &QPushButton::clicked, this,
		&DlgInteractivePlugInSetting::on_pause_clicked);
	connect(clear_button_, &QPushButton::clicked, this,
		&DlgInteractivePlugInSetting::on_clear_tickets_clicked);
	return Row({start_button_, pause_button_, clear_button_}, 15);
}

QWidget *DlgInteractivePlugInSetting::BuildTimerRow()
{
	time_edit_ = NumberField(60, "time_edit");
	// This start value is also what on_start_clicked passes to StartArguments if the user never
	// touches the field.
	time_edit_->setText("100");
	time_button_ = Button("开始显示倒计时", 115, "time_btn");
	connect(time_button_, &QPushButton::clicked, this,
		&DlgInteractivePlugInSetting::on_start_time_clicked);
	return Row({Label("时长", 400, kTextColour), time_edit_, Label("秒", 400, kTextColour),
		    time_button_},
		   8);
}

static QRadioButton *Radio(const char *text, const char *name, QButtonGroup *group)
{
	auto *radio = new QRadioButton(QString::fromUtf8(text));
	radio->setObjectName(name);
	radio->setFixedSize(85, 16);
	radio->setCursor(Qt::PointingHandCursor);
	radio->setStyleSheet(RadioLook(kTextColour));
	group->addButton(radio);
	return radio;
}

QWidget *DlgInteractivePlugInSetting::BuildTypeRow()
{
	// Types and modes have a group each, so ticking a mode never unticks the vote type.
	auto *group = new QButtonGroup(this);
	group->setExclusive(true);
	type_radios_[0] = Radio("礼物投票", "type_gift", group);
	type_radios_[1] = Radio("文字投票", "type_text", group);
	// No clicked signal follows and the constructor does not call on_type_clicked, so the initial
	// state_ has to stand for gift voting as well.
	type_radios_[0]->setChecked(true);
	for (QRadioButton *radio : type_radios_)
		connect(radio, &QRadioButton::clicked, this,
			&DlgInteractivePlugInSetting::on_type_clicked);
	return Row({type_radios_[0], type_radios_[1]}, 20);
}

QWidget *DlgInteractivePlugInSetting::BuildModeRow()
{
	auto *group = new QButtonGroup(this);
	group->setExclusive(true);
	const char *texts[5] = {"两队模式", "三队模式", "四队模式", "五队模式", "六队模式"};
	for (int i = 0; i < 5; i++) {
		// Index i stands for i + 2 teams, which gives the names "mode_2" to "mode_6". The
		// temporary byte array lives until the end of the statement, long enough for Radio to copy
		// the name.
		mode_radios_[i] =
		    Radio(texts[i], QString("mode_%1").arg(i + 2).toUtf8().constData(), group);
		connect(mode_radios_[i], &QRadioButton::clicked, this,
			&DlgInteractivePlugInSetting::on_mode_clicked);
	}
	// Index 2 is the mode with four teams.
	mode_radios_[2]->setChecked(true);
	return Row({mode_radios_[0], mode_radios_[1], mode_radios_[2], mode_radios_[3],
		    mode_radios_[4]},
		   10);
}

QWidget *DlgInteractivePlugInSetting::BuildColorRow()
{
	color_button_ = new QPushButton;
	color_button_->setObjectName("color_btn");
	color_button_->setFixedSize(40, 16);
	color_button_->setCursor(Qt::PointingHandCursor);
	StyleColorButton();
	connect(color_button_, &QPushButton::clicked, this,
		&DlgInteractivePlugInSetting::on_color_clicked);
	return Row({Label("颜色选择", 400, kTextColour), color_button_}, 10);
}

// team runs from 1 to interact::kVoteTeams; anything else would index outside the name table and
// the member arrays.
QWidget *DlgInteractivePlugInSetting::BuildTeamRow(int team)
{
	static const char *const names[interact::kVoteTeams] = {"第一队", "第二队", "第三队",
								"第四队", "第五队", "第六队"};
	QLabel *name = Label(names[team - 1], 400, kTextColour);
	name->setFixedSize(55, 16);
	QLineEdit *field =
	    NumberField(80, QString("team_edit_%1").arg(team).toUtf8().constData());
	field->setPlaceholderText(QString::fromUtf8("手动加票"));
	team_fields_[team - 1] = field;

	const char *images[2] = {":/UI/images/res/plus.15967232.svg",
				 ":/UI/images/res/minimize.d7bdd6ec.svg"};
	for (int i = 0; i < 2; i++) {
		auto *button = new QPushButton;
		// One slot serves the plus and minus buttons of every team, so the object name has to
		// carry the team and the direction: on_ticket_handle_clicked gets both back through
		// HandleTicket. Index 0 is plus and index 1 is minus, in the images as well.
		button->setObjectName(interact::HandleButtonName(team, i == 0));
		button->setFixedSize(20, 20);
		button->setCursor(Qt::PointingHandCursor);
		button->setStyleSheet(
		    QString("QPushButton{border-image:url(%1);border:none;}").arg(images[i]));
		connect(button, &QPushButton::clicked, this,
			&DlgInteractivePlugInSetting::on_ticket_handle_clicked);
		handle_buttons_[team - 1][i] = button;
	}
	const char *texts[4] = {"+1", "+10", "+50", "+100"};
	for (int i = 0; i < 4; i++) {
		QPushButton *button = Button(texts[i], 65, "");
		// Replaces the empty name given to Button. on_tickets_clicked works out the ticket from
		// this name and not from the caption, so the order of the captions must agree with the
		// index passed here.
		button->setObjectName(interact::TicketButtonName(team, i));
		connect(button, &QPushButton::clicked, this,
			&DlgInteractivePlugInSetting::on_tickets_clicked);
		ticket_buttons_[team - 1][i] = button;
	}
	QPushButton *const *tickets = ticket_buttons_[team - 1];
	return Row({name, field, handle_buttons_[team - 1][0], handle_buttons_[team - 1][1],
		    tickets[0], tickets[1], tickets[2], tickets[3]},
		   10);
}

// team counts from 1: HandleButton(3, false) returns handle_buttons_[2][1], the minus button of
// the third team.
QPushButton *DlgInteractivePlugInSetting::HandleButton(int team, bool plus) const
{
	return handle_buttons_[team - 1][plus ? 0 : 1];
}

// team counts from 1 but index from 0, so TicketButton(2, 3) is the "+100" button of the second
// team.
QPushButton *DlgInteractivePlugInSetting::TicketButton(int team, int index) const
{
	return ticket_buttons_[team - 1][index];
}

QLineEdit *DlgInteractivePlugInSetting::TeamField(int team) const
{
	return team_fields_[team - 1];
}

// Closing emits none of the vote or timer signals, so a running count is not ended from here.
void DlgInteractivePlugInSetting::on_cancel_clicked()
{
	reject();
}

// The state numbers the vote types from 1 and the modes by their team count, hence i + 1 and i +
// 2. A radio that is not checkable takes no tick but still emits clicked, which is why the slots
// read the ticks afresh instead of relying on the button that was pressed.
void DlgInteractivePlugInSetting::LockChoices()
{
	for (int i = 0; i < 2; i++)
		type_radios_[i]->setCheckable(state_.TypeCheckable(i + 1));
	for (int i = 0; i < 5; i++)
		mode_radios_[i]->setCheckable(state_.ModeCheckable(i + 2));
	const QString look = RadioLook(state_.Counting() ? "212,212,212,0.4" : kTextColour);
	for (QRadioButton *radio : type_radios_)
		radio->setStyleSheet(look);
	for (QRadioButton *radio : mode_radios_)
		radio->setStyleSheet(look);
}

// Redraws the start button and the choices from state_ alone, so it has to be called after each
// change of the counting state.
void DlgInteractivePlugInSetting::ShowCounting()
{
	const bool counting = state_.Counting();
	start_button_->setStyleSheet(ButtonLook(counting));
	start_button_->setText(QString::fromUtf8(counting ? "停止计票" : "开始计票"));
	LockChoices();
}

void DlgInteractivePlugInSetting::on_start_clicked()
{
	const bool counting = state_.ToggleCounting();
	// State and display are updated before any signal goes out. A directly connected receiver may
	// call on_start_refused while the start signal is still being emitted, and that slot does
	// nothing unless counting is already on.
	ShowCounting();
	if (!counting) {
		emit on_signal_stop_event();
		return;
	}
	const interact::VoteStart start = state_.StartArguments(time_edit_->text());
	emit on_signal_start_event(start.plug_type, start.plug_mode, start.text_color,
				   start.game_timer_status, start.max_time);
}

// Takes back a start without emitting the stop signal. The test comes first because toggling while
// nothing is being counted would switch counting on.
void DlgInteractivePlugInSetting::on_start_refused()
{
	if (!state_.Counting())
		return;
	state_.ToggleCounting();
	ShowCounting();
}

void DlgInteractivePlugInSetting::on_pause_clicked()
{
	// The same button pauses and resumes; the value returned by the toggle sets the look, the
	// caption and the argument of the signal, so the three agree.
	const bool paused = state_.TogglePause();
	pause_button_->setStyleSheet(ButtonLook(paused));
	pause_button_->setText(QString::fromUtf8(paused ? "恢复计票" : "暂停计票"));
	emit on_signal_pause_event(paused);
}

void DlgInteractivePlugInSetting::on_clear_tickets_clicked()
{
	// Only passes the request on; neither state_ nor the team fields change.
	emit on_signal_clear_event();
}

void DlgInteractivePlugInSetting::on_start_time_clicked()
{
	const bool on = state_.ToggleTimer();
	time_button_->setStyleSheet(ButtonLook(on));
	time_button_->setText(QString::fromUtf8(on ? "停止显示倒计时" : "开始显示倒计时"));
	// The field is locked while the timer is on, so the number on display stays the one sent with
	// the start signal.
	time_edit_->setReadOnly(on);
	time_edit_->setStyleSheet(on ? FieldLook("34,34,34,0.6", "212,212,212,0.5")
				     : FieldLook("34,34,34,1", kTextColour));
	if (on)
		emit on_signal_timer_start_event(interact::FieldValue(time_edit_->text()));
	else
		emit on_signal_timer_stop_event();
}

void DlgInteractivePlugInSetting::on_mode_clicked()
{
	// ticked[i] stands for i + 2 teams: the mode with four teams gives false, false, true, false,
	// false.
	bool ticked[5];
	for (int i = 0; i < 5; i++)
		ticked[i] = mode_radios_[i]->isChecked();
	state_.SetModeFromTicked(ticked);
	// Starts at 3 because the smallest mode has two teams, so the fields of teams 1 and 2 stay
	// editable in every mode.
	for (int team = 3; team <= interact::kVoteTeams; team++) {
		const bool enabled = state_.TeamFieldEnabled(team);
		QLineEdit *field = team_fields_[team - 1];
		field->setReadOnly(!enabled);
		field->setStyleSheet(enabled ? FieldLook("34,34,34,1", kTextColour)
					     : FieldLook("34,34,34,0.3", "212,212,212,0.3"));
	}
}

void DlgInteractivePlugInSetting::on_type_clicked()
{
	// With two exclusive radios the tick on the second one is enough: not ticked means gift
	// voting.
	state_.SetTextVote(type_radios_[1]->isChecked());
}

void DlgInteractivePlugInSetting::StyleColorButton()
{
	const int rgb = state_.NoteColor();
	// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the shift is done before the
	// mask. For example, 0xFFCC00 gives "255,204,0".
	const QString colour =
	    QString("%1,%2,%3").arg(rgb >> 16 & 0xff).arg(rgb >> 8 & 0xff).arg(rgb & 0xff);
	// One arg() call replaces every %1, so the three button states share the colour and differ in
	// opacity.
	color_button_->setStyleSheet(
	    QString("QPushButton{background-color:rgba(%1,0.8);border:none;border-radius:4px;}"
		    "QPushButton:hover{background-color:rgba(%1,0.9);}"
		    "QPushButton:pressed{background-color:rgba(%1,1);}")
		.arg(colour));
}

void DlgInteractivePlugInSetting::on_color_clicked()
{
	// Blocks until the colour dialog is closed. fromRgb ignores the alpha bits, so a colour value
	// without them still opens as opaque.
	const QColor chosen = QColorDialog::getColor(QColor::fromRgb((QRgb)state_.NoteColor()),
						     this, QString::fromUtf8("选择颜色"),
						     QColorDialog::DontUseNativeDialog);
	// A cancelled dialog returns an invalid colour; the old one is kept and no signal is sent.
	if (!chosen.isValid())
		return;
	// The returned value is what the signal carries, and StyleColorButton reads the colour back
	// from state_, so it must be stored first.
	const int value = state_.SetNoteColor(chosen.red(), chosen.green(), chosen.blue());
	StyleColorButton();
	color_button_->update();
	qDebug() << "calor" << value;
	emit on_signal_note_event(value);
}

// Direction is expressed by the choice of signal, not by the sign of the amount.
void DlgInteractivePlugInSetting::EmitTicket(const interact::VoteTicket &ticket)
{
	if (ticket.add)
		emit on_signal_add_event(ticket.team, ticket.amount);
	else
		emit on_signal_sub_event(ticket.team, ticket.amount);
	qDebug() << "team:" << ticket.team << "add:" << ticket.amount;
}

void DlgInteractivePlugInSetting::on_ticket_handle_clicked()
{
	interact::VoteTicket ticket;
	// Clicks are ignored unless a count is running. sender() is null when the slot is called
	// directly and not through a signal, so it is tested before its name is read.
	if (!state_.Counting() || !sender() || !interact::HandleTicket(sender()->objectName(), ticket))
		return;
	// The button's name settles the team and the direction; the amount comes from that team's own
	// field, team_fields_[2] for team 3.
	ticket.amount = interact::FieldValue(team_fields_[ticket.team - 1]->text());
	EmitTicket(ticket);
}

void DlgInteractivePlugInSetting::on_tickets_clicked()
{
	interact::VoteTicket ticket;
	// Same conditions as for the plus and minus buttons, but here TicketsTicket has to supply the
	// amount too, as no field is read.
	if (!state_.Counting() || !sender() || !interact::TicketsTicket(sender()->objectName(), ticket))
		return;
	EmitTicket(ticket);
}
