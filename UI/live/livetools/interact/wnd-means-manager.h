/* CWndMeansManager: the main window's "互动玩法" pop-up with its one entry, the vote
 * counter's banner.  A click starts the vote companion without arguments through the
 * companion seam (the launcher: argument vector, the program folder as working folder,
 * the run's token only in the child's environment) and, once it has started, posts the
 * media-log event "add_scaler".  Every click starts one more companion.  Interface
 * thread. */
#pragma once

#include "arrow-widget.h"

class QPushButton;
class QVBoxLayout;

class CWndMeansManager : public ArrowWidget
{
	Q_OBJECT

      public:
	/* parent: the main window. */
	explicit CWndMeansManager(QWidget *parent);

	QPushButton *Banner() const { return banner_; }

      protected slots:
	void on_vote_clicked();

      private:
	QVBoxLayout *layout_;
	QWidget *content_;
	QPushButton *banner_;
};
