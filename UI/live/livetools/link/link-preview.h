/* CWndLinkPreview: one guest seat's card in the co-host link panel.  Its video area is the
 * native window the co-host pusher draws the guest into, kept square; the seat number and
 * "等待连线" show while the seat waits; a right click offers "下线", which orders the guest
 * off the seat.  Interface thread. */
#pragma once

#include <QWidget>

#include <cstdint>

class Menu;
class QLabel;

class CWndLinkPreview : public QWidget
{
	Q_OBJECT

      public:
	explicit CWndLinkPreview(QWidget *parent);

	void SetSeatNumber(int number);
	void SetNumberStyle(const QString &style);
	void SetCaptionStyle(const QString &style);
	/* Shows or hides video area, number and caption together. */
	void SetLabelsVisible(bool visible);
	/* True hides number and caption, false shows them. */
	void SetLinked(bool linked);
	/* User id 0, number and caption shown, the video area cleared in the waiting style. */
	void SetWaiting();

	uint32_t UserId() const { return user_id_; }
	void SetUserId(uint32_t user_id) { user_id_ = user_id; }
	QLabel *VideoArea() const { return video_area_; }
	QLabel *NumberLabel() const { return number_; }
	QLabel *CaptionLabel() const { return caption_; }
	Menu *ContextMenu() const { return menu_; }

      public slots:
	void on_action_clicked();

      protected:
	void mousePressEvent(QMouseEvent *event) override;
	void paintEvent(QPaintEvent *event) override;

      private:
	QLabel *video_area_;
	QLabel *number_;
	QLabel *caption_;
	Menu *menu_;
	uint32_t user_id_ = 0;
};
