/* taviPlugInVote: the companion's one window, a narrow board with the host's question, an
 * optional count-down and up to six team cards (gift picture, keyword, tickets).  Its
 * slots are what the dispatcher invokes by name; it also fetches the room's gift list once
 * the studio accepted the link and opens the gift chooser.  Interface thread only. */
#pragma once

#include "plug-settings.h"
#include "vote-types.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

class DownloadThread;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace taviplug
{

class CIMtavi;

/* What the window is built with: the five command-line values, and for tests the link's
 * address and the download worker's time limit. */
struct VoteOptions {
	int vote_type = 0, vote_mode = 0, note_color = 0, times_start = 0, times = 0;
	QString server_url = "ws://127.0.0.1:11111";
	int reconnect_ms = 3000;
};

class taviPlugInVote : public QDialog
{
	Q_OBJECT

      public:
	explicit taviPlugInVote(const VoteOptions &options);
	~taviPlugInVote() override;

	/* Adds one gift of the room's list unless its id is empty or known; queues its
	 * picture when the file is missing. */
	void AddProduct(const std::string &id, const QString &name, const std::string &url,
			const std::string &folder, int32_t price);
	/* One usage report of the chooser ("/zub/log/dot"); its answer is ignored. */
	void SendUsageReport(const char *button);

	/* For the chooser and tests. */
	CPlugSettings &Settings() { return settings_; }
	std::map<int, VoteTeam> &Teams() { return teams_; }
	const std::map<std::string, VoteProduct> &Products() const { return products_; }
	CIMtavi *Link() const { return link_; }
	QLabel *CountDownLabel() const { return count_down_; }
	QLineEdit *QuestionEdit() const { return question_; }
	QWidget *TeamCard(int n) const { return cards_[n - 1]; }
	QPushButton *GiftButton(int n) const { return gift_buttons_[n - 1]; }
	QLineEdit *KeywordEdit(int n) const { return keyword_edits_[n - 1]; }
	QLabel *TicketLabel(int n) const { return ticket_labels_[n - 1]; }
	bool CountDownRunning() const { return timer_.isActive(); }
	int32_t Remaining() const { return remaining_; }

      public slots:
	void on_cancel_clicked();
	void on_timer_event();
	void on_products_clicked();
	void on_team_changed(QString text);
	void on_text_message(const char *nick, const char *text);
	void on_gift_message(const char *nick, const char *product_id, int buyTimes);
	void on_auth_message(const char *taviid, const char *roomid, const char *token);
	void on_type_clicked(int type);
	void on_mode_clicked(int mode);
	void on_start_time_clicked(int times);
	void on_stop_time_clicked();
	void on_clear_tickets_clicked();
	void on_update_packets_clicked(bool add_packets, int teams, int packets);
	void on_node_clicked(int note_color);

      public:
	/* Every way of closing ends the link first, so no message is handled after it. */
	void done(int r) override;

      private:
	void InitUi();
	void InitTeams();
	QWidget *CreateTeamCard(int n);
	void ShowTickets(int n);
	void StyleQuestion(int note_color);

	QTimer timer_;
	int32_t remaining_ = 0;
	std::string taviid_, roomid_, token_;
	std::unique_ptr<DownloadThread> downloads_;
	std::map<int, VoteTeam> teams_;
	CPlugSettings settings_;
	CIMtavi *link_ = nullptr;
	std::map<std::string, VoteProduct> products_;

	QFrame *frame_ = nullptr;
	QWidget *team_area_ = nullptr;
	QLineEdit *question_ = nullptr;
	QLabel *count_down_ = nullptr;
	QWidget *cards_[6] = {};
	QPushButton *gift_buttons_[6] = {};
	QLineEdit *keyword_edits_[6] = {};
	QLabel *ticket_labels_[6] = {};
};

} // namespace taviplug
