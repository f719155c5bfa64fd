/* StartLiveDlg: the modal dialog each live start begins with.  It fetches the room
 * preparation while it is built (blocking the interface thread), lets the host pick the
 * title, channel, live mode, co-hosting and group live, refuses modes the service has not
 * granted with a pointer to the application form, and on confirmation saves the choices
 * in "General" and sends the start-show information.  The main window then reads the
 * choices back with ReadLiveSettings.  Interface thread only. */
#pragma once

#include "base-wnd.h"
#include "push-types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

/* The form's widgets, owned by the dialog through Qt's parent tree. */
struct StartLiveForm {
	QWidget *title_wgt = nullptr;
	QLabel *title_lb = nullptr;
	QPushButton *close_btn = nullptr;
	QWidget *main_wgt = nullptr;
	QLineEdit *title_le = nullptr;
	QComboBox *channel_cb = nullptr;
	QRadioButton *video_normal_rb = nullptr;
	QRadioButton *video_mutil_rb = nullptr;
	QRadioButton *radio_normal_rb = nullptr;
	QRadioButton *radio_mutil_rb = nullptr;
	QCheckBox *kai_qi_tuan_bo_cb = nullptr;
	QCheckBox *kai_qi_lian_xian_cb = nullptr;
	QCheckBox *kai_bo_hou_tong_zhi_fen_si_cb = nullptr;
	QLabel *fanstip_lb = nullptr;
	QPushButton *start_live_btn = nullptr;
};

/* Builds the form into dialog (widgets, texts, geometry, styles); start-live-form.cpp. */
void BuildStartLiveForm(QWidget *dialog, StartLiveForm &form);

class StartLiveDlg : public BaseWnd
{
	Q_OBJECT

      public:
	/* Builds the dialog and loads it: the room preparation request runs here. */
	explicit StartLiveDlg(QWidget *parent);
	~StartLiveDlg() override;

	/* The saved choices from "General" of the global configuration; returns GroupNode. */
	static bool ReadLiveSettings(LiveSettings &settings);

      private slots:
	void on_video_normal_rb__clicked();
	void on_video_mutil_rb__clicked();
	void on_radio_normal_rb__clicked();
	void on_radio_mutil_rb__clicked();
	void on_kai_qi_tuan_bo_cb__state_changed(int state);
	void on_kai_bo_hou_tong_zhi_fen_si_cb__state_changed(int state);
	void on_start_live_btn__clicked();

      private:
	void InitWindow();
	void LoadLiveInfo();
	void FillChannelList();
	void SaveLiveSettings();
	/* The refusal prompt; "跳转" opens the application form and rejects the dialog. */
	void RefuseMode();
	/* Unchecks a button and makes it uncheckable for the rest of the dialog's life. */
	static void Refuse(QRadioButton *button);
	static void MakeUncheckable(QCheckBox *box);
	/* Sets the notify-fans box and runs its rule. */
	void SetNotifyFans(bool checked);

	StartLiveForm form_;
	/* 2 until a mode slot runs, then 1 video or 0 radio; non-zero counts as video. */
	int mode_ = 2;
};
