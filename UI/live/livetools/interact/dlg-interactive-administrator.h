/* CDlgInteractiveAdministrator: the modal "场控设置" dialog that switches the main window's
 * automatic chat replies on and off.  It edits the settings object the main window lends
 * it (or one of its own when given none); closing it through the title bar stores the
 * controls and rejects.  Interface thread. */
#pragma once

#include "base-wnd.h"

#include <zub-data.h>

class CTitleBar;
class QCheckBox;
class QLineEdit;
class QTextEdit;
class QToolButton;

class CDlgInteractiveAdministrator : public BaseWnd
{
	Q_OBJECT

      public:
	/* settings: the main window's object (may be null); read now, written on close. */
	CDlgInteractiveAdministrator(zub_data_t *settings, QWidget *parent);
	~CDlgInteractiveAdministrator() override;

      public slots:
	void on_ok_clicked();
	void on_cancel_clicked();
	void on_audience_clicked();
	void on_gift_clicked();
	void on_guide_clicked();
	void on_price_changed(const QString &text);

      private:
	QWidget *BuildAudiencePage();
	QWidget *BuildGiftPage();
	QWidget *BuildGuidePage();
	void ShowPage(int index);

	zub_data_t *settings_;
	bool own_settings_ = false;
	CTitleBar *title_bar_;
	QWidget *pages_[3];
	QToolButton *tabs_[3];
	QCheckBox *welcome_box_;
	QCheckBox *follow_box_;
	QCheckBox *gift_box_;
	QCheckBox *guide_box_;
	QLineEdit *price_edit_;
	QTextEdit *guide_text1_;
	QTextEdit *guide_text2_;
};
