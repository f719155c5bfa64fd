/* CWndSourceNetVideo: the dialog that adds or edits a network stream; it answers the
 * address the host typed under "url", exactly as typed.  Interface thread only. */
#pragma once

#include "wnd-source-base.h"

class CTitleBar;
class QLineEdit;
class QToolButton;

class CWndSourceNetVideo : public CWndSourceBase
{
	Q_OBJECT

      public:
	explicit CWndSourceNetVideo(QWidget *parent);

	zub_data_t *BuildSourceSettings() override;
	void LoadSourceSettings(zub_data_t *settings) override;

      public slots:
	void on_ok_clicked();
	void on_cancel_clicked();

      private:
	void InitUI();

	CTitleBar *m_titleBar = nullptr;
	QLineEdit *m_urlEdit = nullptr;
	QToolButton *m_okButton = nullptr;
};
