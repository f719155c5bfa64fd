/* PKOD_HYListChildCtrlWgt: one host row of the invitation dialog (250x32): avatar and
 * nickname (both open the host's card), the second line and, by invitation state, the
 * invite or withdraw button, accept and refuse, or a state label.  Its buttons send the
 * invitation requests; results change it through the dialog.  Dynamic properties:
 * "in_use" (free in the pool when false) and "parent" (the list kind shown).  Interface
 * thread. */
#pragma once

#include "common-tools-download.h"
#include "pk-api-records.h"

#include <QVariant>
#include <QWidget>

/* The style sheet of the rows' look, for the widget that holds them. */
extern const char *const kPkRowStyle;

class PKRefuseInviteMsgBox;
class QLabel;
class QPushButton;

class PKOD_HYListChildCtrlWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit PKOD_HYListChildCtrlWgt(QWidget *parent);

	void SetData(const PK_UserItem &host, int kind);
	/* Stores state in the host record and shows its look; a state outside -1 to 4
	 * changes nothing else. */
	void SetInviteState(int state);
	/* The cached head image of the host, else a download of url. */
	void SetAvatar(const QString &url);
	/* Clears the host record and the texts (a free row of the pool). */
	void Reset();

	const PK_UserItem &Host() const { return host_; }

      signals:
	/* A card was asked for this row's host. */
	void signal_card_requested();

      public slots:
	void on_btn_invite_clicked();
	void on_btn_accept_clicked();
	void on_btn_refuse_clicked();
	void on_btn_icon_and_nick_name_clicked();

      private:
	void OnDownloadResult(bool result, E_DownloadType type, QString key, QString file);
	void SetIcon(const QString &file);
	int Kind() const { return property("parent").toInt(); }

	PK_UserItem host_;
	QPushButton *btn_icon;
	QPushButton *btn_nick_name;
	QLabel *lb_second_line;
	QPushButton *btn_invite;
	QLabel *lb_pk_ing;
	QPushButton *btn_accept;
	QPushButton *btn_refuse;
	QLabel *lb_cannot_invite;
	QLabel *lb_not_live;
	PKRefuseInviteMsgBox *refuse_box_ = nullptr;
	bool download_connected_ = false;
};
