/* CWndLink: the co-host link panel beside the preview while the host co-hosts.  One card
 * per guest seat of the link layout (the co-host pusher draws each guest into its card's
 * native window), seats filled from the service's wait list with head images, and the
 * host's choice between automatic ("自动上线") and reviewed ("审核上线") admission, which
 * the owner hears through its slot onConnection(int).  Interface thread; head images are
 * fetched on the HttpDownload pool and handed back guarded. */
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CWndLinkPreview;
class QLabel;
class QRadioButton;

class CWndLink : public QWidget
{
	Q_OBJECT

      public:
	explicit CWndLink(QWidget *owner);

	void InitLayout(int link_mode);
	/* Asks the service for the wait list off the interface thread; the answer comes back
	 * through the slots. */
	int RequestWaitList();
	/* The card's video area's native window id, its user id set; 0 out of range. */
	unsigned long long GetCardWinId(int index, int user_id);
	/* The first listed card of that numeric user id returns to waiting; a text that is no
	 * number matches none. */
	void FindCardIndex(const std::string &user_id);

	int LinkMode() const { return link_mode_; }
	const std::vector<CWndLinkPreview *> &Cards() const { return cards_; }
	QRadioButton *AutoRadio() const { return auto_; }
	QRadioButton *ReviewRadio() const { return review_; }
	QLabel *ModeLabel() const { return mode_label_; }

      signals:
	void linkNum_clicked();

      public slots:
	void updateLinkCard(int index, int linked, QString userid, QString avatar, QString nick);
	void updateLinkCard(uint32_t uid);
	void updateWaitList(QString avatar, QString name, QString userid);
	void updateWaitSize(int size);
	void updateOnline(int type);
	void UpdateHeadImage(QString strImage, QLabel *pLabel);
	void on_auto_clicked(bool clicked);
	void on_check_clicked(bool clicked);

      protected:
	void paintEvent(QPaintEvent *event) override;

      private:
	void BuildGrid(class QVBoxLayout *layout);
	void ReportConnection(int type);
	CWndLinkPreview *Listed(int index) const;

	int link_mode_ = -1;
	std::vector<CWndLinkPreview *> cards_;
	QLabel *mode_label_ = nullptr;
	QRadioButton *auto_ = nullptr;
	QRadioButton *review_ = nullptr;
	QWidget *owner_;
};
