/* lianmai::CDlgLianmaiAudience: the host's switch for audience co-hosting ("开启连线") and
 * the list of linked and waiting viewers, one row each, matched by account id.  It talks
 * to no service: the main window turns its signals into requests and hands it every link
 * update.  Interface thread; link updates arrive queued. */
#pragma once

#include "linker-item.h"

#include <QDialog>

#include <string>
#include <unordered_map>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace lianmai
{

class CDlgLianmaiAudience : public QDialog
{
	Q_OBJECT

      public:
	explicit CDlgLianmaiAudience(QWidget *parent = nullptr);

	/* Brings the rows in line with the update: stale rows go, linked and waiting viewers
	 * get their status (the waiting list last), new ones are appended. */
	void UpdateLinkList(const VideoLink &links);
	void ClearList();
	/* Sets the switch without emitting throwlinkState: only the host's clicks report, so
	 * a refused report that puts the switch back does not report again. */
	void SetLinkSwitch(bool on);

	QCheckBox *Switch() const { return switch_; }
	QListWidget *List() const { return list_; }
	/* The text shown instead of the list while nobody is in it. */
	QLabel *EmptyText() const { return empty_; }
	/* The row of that account id, or null. */
	CLinkerItem *Row(const std::string &taviid) const;

      signals:
	void throwlinkState(bool state);
	void throwlinkAgree(std::string taviid, std::string agora_taviid);
	void throwlinkRefuse(std::string taviid, std::string agora_taviid);

      public slots:
	void on_cancel_clicked();
	void on_state_changed(int state);
	void on_item_clicked(lianmai::zub_user_card_t user);

      private:
	CLinkerItem *ItemOfRow(int row) const;
	void RemoveRow(int row);
	/* The rows by account id during one update. */
	using RowIndex = std::unordered_map<std::string, CLinkerItem *>;
	void ApplyUser(int status, const LinkItem &user, RowIndex &rows);
	/* The list while anybody is in it, else the text saying nobody is. */
	void ShowListOrEmptyText();

	QCheckBox *switch_;
	QListWidget *list_;
	QLabel *empty_;
};

} // namespace lianmai
