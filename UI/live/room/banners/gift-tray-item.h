/* GiftTrayItem: one of the three gift banner rows.  The dispatch worker assigns an entry
 * with SetGiftTray (under the manager's lock) and reads the row through Snapshot; every
 * widget change happens on the interface thread in UpdateTray, which the worker invokes
 * queued.  A fresh banner slides in, shows its count, holds (7000 ms for a large banner,
 * else 3000 ms, counted from the start of the slide-in) and fades out; a combo only moves
 * the count in again and restarts the hold. */
#pragma once

#include "gift-tray-dispatch.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QTimer;

class GiftTrayItem : public QWidget
{
	Q_OBJECT

      public:
	/* Row animation states. */
	enum AnimationState {
		kSlidingIn = 0,
		kShown = 1,
		kCountMoving = 2,
		kCountShown = 3,
		kFadingOut = 4,
		kFadedOut = 5,
		kBuilt = 6,
	};

	/* row: 1, 2 or 3. */
	GiftTrayItem(int row, QWidget *parent);

	/* Builds the three animations from the row's current geometry (its home); once,
	 * after the manager placed the row. */
	void InitAnimation();

	/* Assigns tray as a fresh banner or a combo continuation: busy, the entry, its class
	 * and the set time now, then UpdateTray queued to the interface thread.  The dispatch
	 * worker, under the manager's lock. */
	void SetGiftTray(std::shared_ptr<GiftTray> tray, bool bContinueGift);

	/* The shared fields, with a reference of the caller's own to the shown entry.  Any
	 * thread. */
	GiftBanners::RowSnapshot Snapshot() const;

	int Row() const { return m_row; }
	int AnimationStateValue() const { return m_animationState; }
	std::shared_ptr<GiftTray> ShownTray() const;
	/* The animations and the hold timer (null before InitAnimation); for tests. */
	QPropertyAnimation *ShowAnimation() const { return m_showAnimation; }
	QPropertyAnimation *HideAnimation() const { return m_hideAnimation; }
	QPropertyAnimation *TextAnimation() const { return m_textAnimation; }
	QTimer *HoldTimer() const { return m_holdTimer; }

      public slots:
	void UpdateTray(bool bContinueGift);
	void StartGiftAnimation();
	void StopGiftAnimation();
	void StartTextAnimation();
	void StopTextAnimation();
	void onGiftShowAnimationFinished();
	void onGiftHideAnimationFinished();
	void onTextAnimationFinished();
	void onTiemOut();

      private:
	void BuildForm();
	void SetTrayContent(const GiftTray &tray);

	QWidget *widget = nullptr;
	QLabel *label_Head = nullptr;
	QLabel *label_Name = nullptr;
	QLabel *label_Send = nullptr;
	QLabel *label_Gift = nullptr;
	QLabel *label_Count = nullptr;

	const int m_row;
	mutable std::mutex m_trayMutex;
	std::shared_ptr<GiftTray> m_tray;
	std::atomic<bool> m_busy{false};
	std::atomic<int> m_rowClass{GiftBanners::kNone};
	std::atomic<uint32_t> m_setTime{0};
	QPropertyAnimation *m_showAnimation = nullptr;
	QPropertyAnimation *m_hideAnimation = nullptr;
	QPropertyAnimation *m_textAnimation = nullptr;
	QTimer *m_holdTimer = nullptr;
	std::atomic<int> m_animationState{kBuilt};
	QGraphicsOpacityEffect *m_opacity = nullptr;
	QString m_background, m_head, m_gift;
	QRect m_homeRect, m_parkedRect;
};
