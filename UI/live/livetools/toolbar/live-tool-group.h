/* CWndLiveToolGroup: the strip of round live tools under the main window's title area
 * (beauty, audience co-hosting, floating chat, PK, room control, counter), one signal per
 * kind of tool, the co-hosting item following the co-hosting state, and the PK item's red
 * dot with a notice when another host invites to a PK.  Interface thread; the PK signals
 * arrive queued. */
#pragma once

#include <QWidget>

#include <functional>

class CWndLiveToolItem;
class QListWidget;
class QListWidgetItem;

/* The tool kinds; each row's item carries one. */
enum LiveToolKind {
	kToolChat = 0,
	kToolLink = 1,
	kToolSetting = 2,
	kToolAdministrator = 3,
	kToolAir = 4,
	kToolWhine = 5,
	kToolPk = 6,
	kToolBeauty = 7,
};

class CWndLiveToolGroup : public QWidget
{
	Q_OBJECT

      public:
	explicit CWndLiveToolGroup(QWidget *parent = nullptr);

	void SetPkItemVisible(bool visible);
	/* Both texts are not used: the item keeps the caption it has. */
	void ShowLinkItem(const QString &caption, const QString &icon);
	void HideLinkItem(const QString &caption, const QString &icon, int);
	void SetLinkItemText(const QString &caption);
	void SetItemSelected(int kind);
	void UpdateLinkState(bool on);

	QListWidget *List() const { return list_; }
	/* The item of the first row of that kind, or null. */
	CWndLiveToolItem *Item(int kind) const;

      signals:
	void onChatClicked();
	void onLinkClicked();
	void onSettingClicked();
	void onAdministratorClicked();
	void onAirClicked();
	void onWhineClicked();
	void signal_pk_clicked(QPoint pos);
	void signal_beauty_clicked();

      public slots:
	void doubleclicked(QListWidgetItem *item);

      private:
	void AddItem(int kind, const char *caption, const char *icon);
	void ConnectPkNews();
	/* Calls visit with each row and its item of that kind. */
	void ForEachOfKind(
	    int kind,
	    const std::function<void(QListWidgetItem *, CWndLiveToolItem *)> &visit) const;
	CWndLiveToolItem *ItemOfRow(QListWidgetItem *row) const;

	QListWidget *list_;
};
