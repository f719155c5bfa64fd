/* The gift banner window: its queue, its dispatch worker and its three rows. */
#include "gift-tray-manager.h"

#include "compositor-watch.h"
#include "gift-tray-clock.h"
#include "gift-tray-item.h"
#include "thread-pool.h"

#include <util/profiler.h>

#include <QEvent>
#include <QRegion>

#include <chrono>
#include <thread>

namespace
{
constexpr int kDispatchSleepMs = 50;
constexpr int kShapeIntervalMs = 30;
} // namespace

GiftTrayManager::GiftTrayManager(QWidget *parent) : QDialog(parent)
{
	setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
		       Qt::WindowTransparentForInput);
	setAttribute(Qt::WA_TranslucentBackground);
	setAttribute(Qt::WA_TransparentForMouseEvents);
	setAttribute(Qt::WA_ShowWithoutActivating);
	setFocusPolicy(Qt::NoFocus);
	setGeometry(0, 0, 350, 196);
	for (int row = 0; row < 3; ++row) {
		auto *item = new GiftTrayItem(row + 1, this);
		// InitAnimation takes the current geometry as the row's home, so the row is placed first.
		// The tops are 0, 70 and 140; the last row ends at 196, the window's height.
		item->setGeometry(0, row * 70, 326, 56);
		item->InitAnimation();
		// An explicit hide is needed: Qt shows the other children along with their window, and
		// Playing would count the row as showing.
		item->hide();
		item->installEventFilter(this);
		m_rows[row] = item;
	}
	m_shapeTimer.setInterval(kShapeIntervalMs);
	connect(&m_shapeTimer, &QTimer::timeout, this, &GiftTrayManager::UpdateShape);
	m_pool = std::make_unique<ThreadPool>(1);
	// Started last, because the worker reads m_rows as soon as an entry arrives.
	m_pool->enqueue([this]() { DispatchLoop(); });
}

GiftTrayManager::~GiftTrayManager()
{
	profile_start("GiftTrayManager::~GiftTrayManager");
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_queue.clear();
		// Set under the lock, so the worker cannot check it, miss the change and then wait past
		// the wake-up.
		m_stop = true;
	}
	m_wake.notify_all();
	// Reset by hand because members are destroyed in reverse order: m_wake and m_mutex would
	// otherwise go before the pool whose worker uses them.
	m_pool.reset();
	profile_end("GiftTrayManager::~GiftTrayManager");
}

GiftBanners::Queue GiftTrayManager::Queued()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_queue;
}

bool GiftTrayManager::Playing() const
{
	// isVisibleTo tells whether the row would show if the window did. Plain isVisible is false in
	// a hidden window, which would then never appear.
	for (const GiftTrayItem *row : m_rows)
		if (row && row->isVisibleTo(this))
			return true;
	return false;
}

void GiftTrayManager::setVisible(bool visible)
{
	const bool show = visible && Playing();
	if (show == isVisible())
		return;
	if (show) {
		// Shaped before it appears, so its first frame is already cut.
		UpdateShape();
		m_shapeTimer.start();
	} else {
		m_shapeTimer.stop();
	}
	QDialog::setVisible(show);
}

bool GiftTrayManager::eventFilter(QObject *watched, QEvent *event)
{
	switch (event->type()) {
	// These events reach a row even while the window itself is hidden, which is how the first
	// banner brings the window up.
	case QEvent::ShowToParent:
	case QEvent::HideToParent:
		/* A row comes when its banner starts and goes when it has faded out; the window
		 * follows, over a shown main window only. */
		setVisible(!parentWidget() || parentWidget()->isVisible());
		break;
	case QEvent::Move:
		/* Drawing the row here would send its pending moves again. */
		if (isVisible() && !m_shapePending) {
			// Moves that arrive before the event loop turns share one update; UpdateShape clears
			// the flag.
			m_shapePending = true;
			QTimer::singleShot(0, this, &GiftTrayManager::UpdateShape);
		}
		break;
	default:
		break;
	}
	return QDialog::eventFilter(watched, event);
}

void GiftTrayManager::UpdateShape()
{
	m_shapePending = false;
	// Gathers pixels in window coordinates: y 10 in the second row becomes 80. It stays empty
	// under a compositing manager.
	QRegion drawn;
	if (!CompositorWatch::Composited())
		for (GiftTrayItem *row : m_rows)
			if (row->isVisibleTo(this))
				drawn += WindowLook::DrawnPixels(row).translated(row->pos());
	WindowLook::ShapeWindow(this, drawn);
}

void GiftTrayManager::onNewGiftTray(std::shared_ptr<GiftTray> pGiftTrayPtr)
{
	if (!pGiftTrayPtr)
		return;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		GiftBanners::InsertGiftTray(m_queue, std::move(pGiftTrayPtr));
	}
	m_wake.notify_one();
}

void GiftTrayManager::DispatchLoop()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	for (;;) {
		if (m_stop)
			return;
		if (m_queue.empty()) {
			// May wake without cause, so the loop checks m_stop and the queue again.
			m_wake.wait(lock);
			continue;
		}
		std::array<GiftBanners::RowSnapshot, 3> rows;
		for (int row = 0; row < 3; ++row)
			rows[row] = m_rows[row]->Snapshot();
		// The pass changes only the queue and the snapshots; SetGiftTray carries each decision to
		// the real row before the lock is released.
		for (const GiftBanners::Assignment &shown :
		     GiftBanners::DispatchPass(m_queue, rows, GiftBanners::TickCount()))
			m_rows[shown.row]->SetGiftTray(shown.tray, shown.continuation);
		// Released for the sleep, so that senders and the destructor can take the lock.
		lock.unlock();
		std::this_thread::sleep_for(
		    std::chrono::milliseconds(GiftBanners::Scaled(kDispatchSleepMs)));
		lock.lock();
	}
}
