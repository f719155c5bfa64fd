/* DlgInteractivePlugInSetting: the host's "计数器设置" panel of the vote counter.  It keeps
 * the game's state (vote-counter.h) and turns every action into one of its nine signals,
 * which the main window makes into the companion's start, its commands or the pause of the
 * room's texts to it.  Closing only hides it.  Interface thread; the signals reach their
 * receivers directly. */
#pragma once

#include "base-wnd.h"
#include "vote-counter.h"

class CTitleBar;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

class DlgInteractivePlugInSetting : public BaseWnd
{
	Q_OBJECT

      public:
	explicit DlgInteractivePlugInSetting(QWidget *parent);

	const interact::VoteCounterState &State() const { return state_; }
	/* The team's (1 to 6) plus or minus button, its "+1" … "+100" button (index 0 to
	 * 3) and its vote field. */
	QPushButton *HandleButton(int team, bool plus) const;
	QPushButton *TicketButton(int team, int index) const;
	QLineEdit *TeamField(int team) const;
	/* Type radios: 0 "礼物投票", 1 "文字投票"; mode radios: 0 "两队模式" to 4 "六队模式". */
	QRadioButton *TypeRadio(int index) const { return type_radios_[index]; }
	QRadioButton *ModeRadio(int index) const { return mode_radios_[index]; }

      signals:
	void on_signal_start_event(int plug_type, int plug_mode, int text_color,
				   int game_timer_status, int max_time);
	void on_signal_stop_event();
	void on_signal_pause_event(bool pause);
	void on_signal_timer_start_event(int max_time);
	void on_signal_timer_stop_event();
	void on_signal_clear_event();
	void on_signal_add_event(int teams, int packets);
	void on_signal_sub_event(int teams, int packets);
	void on_signal_note_event(int plug_note_color);

      public slots:
	void on_cancel_clicked();
	void on_start_clicked();
	/* The counter the start asked for did not start (its receiver told the host why):
	 * the dialog is idle again, its choices open. */
	void on_start_refused();
	void on_pause_clicked();
	void on_clear_tickets_clicked();
	void on_start_time_clicked();
	void on_mode_clicked();
	void on_type_clicked();
	void on_color_clicked();
	void on_ticket_handle_clicked();
	void on_tickets_clicked();

      private:
	QWidget *BuildCountRow();
	QWidget *BuildTimerRow();
	QWidget *BuildTypeRow();
	QWidget *BuildModeRow();
	QWidget *BuildColorRow();
	QWidget *BuildTeamRow(int team);
	/* The radios other than the chosen ones lock while counting; all seven dim. */
	void LockChoices();
	/* The start button and the choices as the state says: counting or idle. */
	void ShowCounting();
	void StyleColorButton();
	void EmitTicket(const interact::VoteTicket &ticket);

	interact::VoteCounterState state_;
	CTitleBar *title_bar_;
	QPushButton *start_button_;
	QPushButton *pause_button_;
	QPushButton *clear_button_;
	QPushButton *time_button_;
	QLineEdit *time_edit_;
	QRadioButton *type_radios_[2];
	QRadioButton *mode_radios_[5];
	QPushButton *color_button_;
	QLineEdit *team_fields_[interact::kVoteTeams];
	QPushButton *handle_buttons_[interact::kVoteTeams][2];
	QPushButton *ticket_buttons_[interact::kVoteTeams][4];
};
