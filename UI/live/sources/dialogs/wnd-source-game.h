/* CWndSourceGame: the dialog that edits a game capture.  The host picks one of the windows
 * that the "game_capture" type lists (entries without text get no row), the cursor and
 * the anti-cheat compatibility hook.  Interface thread only. */
#pragma once

#include "wnd-source-base.h"

#include "source-param-types.h"

#include <vector>

class CTitleBar;
class QCheckBox;
class QComboBox;
class QToolButton;

class CWndSourceGame : public CWndSourceBase
{
	Q_OBJECT

      public:
	explicit CWndSourceGame(QWidget *parent);

	/* Never null: "cursor" and "hook", and with a row selected "windows_des" and
	 * "windows_name" of the entry that row shows. */
	zub_data_t *BuildSourceSettings() override;
	/* The two boxes from "cursor" and "hook"; the row of the first entry whose value is
	 * exactly "windows_des", or no row. */
	void LoadSourceSettings(zub_data_t *settings) override;

      public slots:
	void on_close_clicked();
	void on_ok_clicked();
	void on_fresh_clicked();

      private:
	void InitUI();
	void RefreshWindowList();
	/* The entry that row shows, or null. */
	const PropertyChoice *EntryOfRow(int row) const;

	CTitleBar *m_titleBar = nullptr;
	QComboBox *m_windowList = nullptr;
	QToolButton *m_freshButton = nullptr;
	QCheckBox *m_cursorBox = nullptr;
	QCheckBox *m_hookBox = nullptr;
	QToolButton *m_okButton = nullptr;
	std::vector<PropertyChoice> m_windows;
};
