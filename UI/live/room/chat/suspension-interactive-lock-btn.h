/* SuspensionInteractiveDlgChild::LockBtn: the floating chat's lock, a small frameless
 * window of its own (a dialog whose parent is the floating chat) so that it keeps taking
 * clicks while the floating chat lets the mouse through.  Interface thread only. */
#pragma once

#include <QDialog>

class QPushButton;

namespace SuspensionInteractiveDlgChild
{

class LockBtn : public QDialog
{
	Q_OBJECT

      public:
	/* parent: the floating chat.  Deleted when closed. */
	explicit LockBtn(QWidget *parent);

	QPushButton *Button() const { return button; }

      signals:
	/* The button was clicked; is_checked is its new state (true: locked). */
	void signal_checked(bool is_checked);

      private:
	void OnClicked(bool checked);

	QPushButton *button;
};

} // namespace SuspensionInteractiveDlgChild
