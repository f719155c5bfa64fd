/* PersonalMessage: the private-message button of the main window's left tool bar, its icon
 * with a pink unread-count pill painted over its top right; it paints itself whole and
 * widens with the count (40, 47 or 54 px).  Interface thread. */
#pragma once

#include <QPushButton>

class PersonalMessage : public QPushButton
{
	Q_OBJECT

      public:
	explicit PersonalMessage(QWidget *parent = nullptr);

	/* Stores the count and repaints at once. */
	void SetUnreadCount(int count);
	int UnreadCount() const { return unread_; }

      protected:
	void paintEvent(QPaintEvent *event) override;

      private:
	int unread_ = 0;
};
