/* CWndLinkUser: the link applicants popup, the host's review tool while the link panel
 * admits after review.  One row (CWndLinkUserItem) per linked user ("断开" orders them out)
 * and per applicant ("同意" confirms them), linked first, rebuilt by updateLinkTree from the
 * service's wait list; head images come through the main window's download thread and are
 * dropped when a clearing came in between.  Interface thread. */
#pragma once

#include "arrow-widget.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct DownloadThreadTask;
class QListWidget;

/* Where the popup's head-image records go (the main window's AddDownloadTask); true when
 * queued.  Set at start-up; tests set their own download thread.  Without a hook nothing
 * is loaded. */
void SetLinkUserDownloadHook(std::function<bool(const DownloadThreadTask &task)> hook);

class CWndLinkUserItem : public QWidget
{
	Q_OBJECT

      public:
	explicit CWndLinkUserItem(QWidget *parent);

	void SetUserId(const QString &user_id) { user_id_ = user_id; }
	void SetAgree(bool agree) { agree_ = agree; }
	const QString &UserId() const { return user_id_; }
	bool Agree() const { return agree_; }

      signals:
	void agreeLink(QString userId);

      public slots:
	void on_agree_clicked();

      private:
	QString user_id_;
	bool agree_ = false;
};

class CWndLinkUser : public ArrowWidget
{
	Q_OBJECT

      public:
	explicit CWndLinkUser(QWidget *owner);

	QListWidget *List() const { return list_; }

      public slots:
	void updateLinkTree();
	void clearlinkedList();
	void updatelinkedList(QString avatar, QString name, QString userid);
	void updateWaitList(QString avatar, QString name, QString userid);
	void UpdateHeadImage(QString strImage, QWidget *pLabel);

      private:
	void RequestWaitList();
	void AddRow(const QString &avatar, const QString &name, const QString &userid, bool agree);

	QListWidget *list_;
	int entries_ = 0;
	/* Read by the download thread's callbacks, which may outlive the popup. */
	std::shared_ptr<std::atomic<int>> clear_mark_;
	QWidget *owner_;
};
