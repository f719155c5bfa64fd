/* UsersInfosWgt: the audience panel of the live room: three tabs, "在线用户" (the online
 * list), "贡献榜" (the contribution rank) and "礼物记录" (the gift page).  The lists come
 * from the one UsersInfos::Engine, which polls the page that the panel shows; every panel
 * tells it the page it switches to and, when shown, takes the engine's page.  Updates of
 * the contribution list may bring one of two one-time notices.  Interface thread. */
#pragma once

#include "audience-records.h"
#include "gift-data.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QFrame;
class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace UsersInfosWgtChild
{
class GiftWgt;
}

class UsersInfosWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit UsersInfosWgt(QWidget *parent = nullptr);

	void ClearOnlines();
	void ClearContribution();
	void ClearGifts();
	void AddGift(const UsersInfosWgtChild::GiftData &gift);
	void ScrollGiftsToBottom();
	/* The floating chat's transparency (at most 253): transparent title and pages, the
	 * line at alpha 255 - value. */
	void SetTransparency(int value);

	/* How a notice is shown (parent, text); the default runs the message box with its
	 * five-second lock.  Tests replace it; null restores the default. */
	using NoticePresenter = std::function<void(QWidget *, const QString &)>;
	static void SetNoticePresenter(NoticePresenter presenter);
	/* Forgets that the notices were shown in this run (tests). */
	static void ResetNoticeFlags();

	QListView *OnlineView() const { return online_listview; }
	QListView *ContributionView() const { return contribution_listview; }
	QStackedWidget *Pages() const { return content_stackedwgt; }

      public slots:
	void UpdateOnlines(QList<OnlinesV2::Data> datas);
	void UpdateContribution(QList<ContributionV2::Data> datas);

      protected:
	bool event(QEvent *event) override;

      private:
	void BuildForm();
	void ShowPage(int page);

	QWidget *title_wgt;
	QPushButton *online_btn;
	QPushButton *contribution_btn;
	QPushButton *gift_btn;
	QFrame *line;
	QStackedWidget *content_stackedwgt;
	QWidget *page_online_users;
	QListView *online_listview;
	QListWidget *online_listwgt;
	QWidget *page_contribution;
	QListView *contribution_listview;
	QListWidget *contribution_listwgt;
	UsersInfosWgtChild::GiftWgt *page_gift;
	QButtonGroup *group;
};
