/* RandomPKDlg ("随机对抗"): shown while the service looks for a random opponent: the host's
 * head and name on the left, a picture changing every second and "正在匹配中" on the
 * right, and the cancel button.  A match shows the opponent and hides the dialog; a
 * cancel waits for the service's answer and then closes the link flow ("close") or
 * returns to the link dialog ("return").  Interface thread. */
#pragma once

#include "base-wnd.h"
#include "pk-im-records.h"

#include <QStringList>
#include <QTimer>

#include <string>

class QLabel;
class QPushButton;

class RandomPKDlg : public BaseWnd
{
	Q_OBJECT

      public:
	/* A refused cancel is sent again until this many cancels in a row failed; then the
	 * dialog gives up as for "close". */
	static constexpr int kMaxCancelAttempts = 3;

	explicit RandomPKDlg(QWidget *parent);

	void OnTimer();
	void OnRequestResult(std::string url, int requestId, std::string taviid, int retCode,
			     std::string errorDesc);
	void OnLinkSuccess(PK::IM_MSG::StarPkLinkSuccess::MainStruct data);

	/* The folder of the pictures (the program's folder + "/resources/PK/random_bk/");
	 * tests point it elsewhere. */
	void SetImageDir(const QString &dir) { imageDir = dir; }
	QString OpponentId() const { return opponentId; }

      signals:
	void signal_close();
	void signal_return();

      public slots:
	void on_btn_close_clicked();
	void on_btn_cancle_clicked();
	void on_btn_return_clicked();

      protected:
	bool event(QEvent *e) override;

      private:
	/* Sets "property-cancle-type" and sends the cancel, starting a new run of attempts. */
	void Cancel(const char *type);
	void SendCancel();
	void ShowOwnHead();

	QLabel *lb_me_name;
	QLabel *lb_unknown_name;
	QLabel *lb_me_icon;
	QLabel *lb_unknown_icon;
	QPushButton *btn_cancle;
	QTimer timer;
	QStringList imageFiles;
	QString imageDir;
	QString opponentId;
	int cancelAttempts = 0;
};
