/* GiftTrayManager: the frameless, transparent window over the preview's left edge that
 * holds the gift banners' waiting queue, the dispatch worker and the three banner rows.
 * Entries arrive from any thread through onNewGiftTray; a worker of its own pool runs a
 * dispatch pass over the rows every 50 ms while entries wait, under the manager's lock,
 * and sleeps on a condition variable while the queue is empty.  The window has no controls:
 * mouse input passes through it to the preview under it, it never takes the focus, and it
 * is on screen only while a banner plays, whoever asks it to show.  Without a compositing
 * manager it is cut to the pixels its banners draw, so its clear parts never show black. */
#pragma once

#include "gift-tray-dispatch.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

class GiftTrayItem;
class ThreadPool;

class GiftTrayManager : public QDialog
{
	Q_OBJECT

      public:
	/* Builds the window and its rows and starts the worker.  Interface thread. */
	explicit GiftTrayManager(QWidget *parent);
	/* Empties the queue, stops and joins the worker; the rows go with the window. */
	~GiftTrayManager() override;

	/* Row 1, 2 or 3. */
	GiftTrayItem *Row(int row) const { return m_rows[row - 1]; }
	/* The entries waiting now, in queue order.  Any thread. */
	GiftBanners::Queue Queued();
	/* True while some row shows a banner. */
	bool Playing() const;

	/* Shows the window only while a banner plays; hiding always hides. */
	void setVisible(bool visible) override;

      public slots:
	/* Queues one entry (weight first, then server time; at most 50 wait).  Any
	 * thread. */
	void onNewGiftTray(std::shared_ptr<GiftTray> pGiftTrayPtr);

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

      private:
	void DispatchLoop();
	void UpdateShape();

	GiftBanners::Queue m_queue;
	std::unique_ptr<ThreadPool> m_pool;
	bool m_stop = false;
	std::mutex m_mutex;
	std::condition_variable m_wake;
	std::array<GiftTrayItem *, 3> m_rows{};
	/* Follows the fade and the count's move with the window's shape while on screen. */
	QTimer m_shapeTimer;
	bool m_shapePending = false;
};
