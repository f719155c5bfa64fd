/* CWndSourceCapWindows: the dialog that adds a window capture.  The host picks one of the
 * windows that the "window_capture" type lists, whether the cursor is captured and the
 * capture mode; the answer names the window by the list entry's value and text.
 * Interface thread only. */
#pragma once

#include "wnd-source-base.h"

#include "source-param-types.h"

#include <vector>

class CTitleBar;
class QCheckBox;
class QComboBox;
class QToolButton;

class CWndSourceCapWindows : public CWndSourceBase
{
	Q_OBJECT

      public:
	explicit CWndSourceCapWindows(QWidget *parent);

	/* Null when the list is empty or the chosen entry has an empty value; otherwise
	 * "cursor", "visible" (always true), "windows_des" (value), "windows_name" (text)
	 * and "method" (the capture-mode row). */
	zub_data_t *BuildSourceSettings() override;
	/* The dialog only adds: there is nothing to load. */
	void LoadSourceSettings(zub_data_t *settings) override;

      public slots:
	void on_close_clicked();
	void on_ok_clicked();
	void on_fresh_clicked();

      private:
	void InitUI();
	void RefreshWindowList();

	CTitleBar *m_titleBar = nullptr;
	QComboBox *m_windowList = nullptr;
	QToolButton *m_freshButton = nullptr;
	QCheckBox *m_cursorBox = nullptr;
	QToolButton *m_okButton = nullptr;
	QComboBox *m_methodList = nullptr;
	/* Index-parallel to m_windowList's rows. */
	std::vector<PropertyChoice> m_windows;
};
