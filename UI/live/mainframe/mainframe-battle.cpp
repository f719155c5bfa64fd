/* The main window's share of a battle: the battle button with the arena dialog, the
 * in-battle display over the preview and the remote host's video area it creates, the
 * battle link's start and stop, the canvas's switch to the battle size (704 x 1280) and
 * back, and the portrait/landscape switch of the canvas.  Interface thread, except
 * GetPkVideoWinId. */
#include "mainframe.h"
#include "models/co-host.h"
#include "seams/live-tools-seam.h"

#include "basic-preview.h"
#include "normal-video-mode.h"
#include "pk-api.h"
#include "pk-arena-dlg.h"
#include "pk-main-wgt.h"
#include "pk-star-dlg.h"
#include "toast.h"
#include "wnd-remind.h"

#include <util/base.h>

#include <QToolButton>

void CMainFrame::ConnectBattle()
{
	// The signals come from the PKApi singleton and are tied to this window as receiver, so Qt
	// ends the connections when the window is destroyed.
	PKApi &api = PKApi::get_instance();
	connect(&api, &PKApi::signal_im_StarPkLinkSuccess, this, &CMainFrame::onPKStart);
	connect(&api, &PKApi::signal_im_StarPkLink_Stop, this, &CMainFrame::onPKStop);
	connect(m_orientationButton, &QToolButton::clicked, this,
		&CMainFrame::on_reset_video_reslution_clicked);
	// The tool group is known here only as a widget that may or may not have this signal. Asking
	// its meta-object first avoids a text-based connect that would fail at run time with a
	// warning.
	if (m_liveToolGroup &&
	    m_liveToolGroup->metaObject()->indexOfSignal("signal_pk_clicked(QPoint)") >= 0)
		connect(m_liveToolGroup, SIGNAL(signal_pk_clicked(QPoint)), this,
			SLOT(on_interactive_pk_clicked(QPoint)));
}

void CMainFrame::onPKStart(PK::IM_MSG::StarPkLinkSuccess::MainStruct)
{
	// UpdateLinkUI reads this flag: while it is true a call drops the link panel and builds no new
	// one.
	m_inBattle = true;
}

void CMainFrame::onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct)
{
	m_inBattle = false;
}

void CMainFrame::on_interactive_pk_clicked(QPoint pos)
{
	if (!m_bStreaming) {
		Toast::get_instance().Show(QString::fromUtf8("未开播无法进行PK！"));
		return;
	}
	// The arena dialog and its connection are made once, on the first click during a show; later
	// clicks only place it again.
	if (!m_pkArenaDlg) {
		auto *arena = new PKArenaDlg(this);
		m_pkArenaDlg = arena;
		connect(arena, &PKArenaDlg::signal_thumbApply, this, [this] {
			// The star battle window can also be made by the activity message
			// (ConnectBattleDialogs). Whichever comes first makes it, and this check keeps the
			// other from making a second.
			if (m_starPkDlg)
				return;
			auto *dialog = new StarPKDlg(this);
			m_starPkDlg = dialog;
			dialog->move(m_preview->x() + x() + m_preview->width() - dialog->width(),
				     m_preview->y() + y() + 100);
		});
	}
	CreateBattleDisplay();
	CreatePkRemoteWidget();
	// The display outlives a single click, so it is hidden here unless a battle is running.
	if (m_pkMainWgt && !BattleRunning())
		m_pkMainWgt->hide();
	// The dialog's lower edge ends 20 pixels above the clicked point: with a click at y 900 and a
	// height of 300 it starts at 580 and ends at 880.
	m_pkArenaDlg->move(pos.x() - 105, pos.y() - m_pkArenaDlg->height() - 20);
	PKApi::get_instance().PKConfig();
}

void CMainFrame::CreateBattleDisplay()
{
	if (m_pkMainWgt)
		return;
	auto *display = new PKMainWgt(this);
	display->setObjectName("pk_main_wgt");
	// The position is in screen coordinates, so it does not follow the main window by itself;
	// moveEvent places the display again after each move.
	display->move(m_preview->mapToGlobal(QPoint()));
	display->resize(m_preview->size());
	m_pkMainWgt = display;
	connect(display, &PKMainWgt::signal_pre_close_pk_finished, this,
		&CMainFrame::StopLiveFromBattle);
	// The display is the context object, so the connection ends with it and the captured pointer
	// is not used after its destruction.
	connect(m_preview, &ZUBQTDisplay::DisplayResized, display,
		[this, display] { display->resize(m_preview->size()); });
	connect(display, &PKMainWgt::signal_on_close_pk, this, [this] {
		if (m_pkRemoteWgt)
			m_pkRemoteWgt->hide();
	});
	// A push mode that already exists is connected now; without one the call returns at once.
	ConnectPushModeToBattle(PushMode().get());
}

void CMainFrame::ConnectPushModeToBattle(NormalVideoMode *mode)
{
	auto *display = qobject_cast<PKMainWgt *>(m_pkMainWgt.data());
	if (!mode || !display)
		return;
	connect(mode, &NormalVideoMode::signal_PushError, display,
		[display](int) { display->OnPushError(); });
	// The unique connection keeps a repeated call with the same mode and display from running
	// on_pk_closed twice for one signal.
	connect(display, &PKMainWgt::signal_on_close_pk, mode, &NormalVideoMode::on_pk_closed,
		Qt::UniqueConnection);
	connect(mode, &NormalVideoMode::signal_PushError, this, [this](int) {
		if (m_pkRemoteWgt)
			m_pkRemoteWgt->hide();
	});
}

void CMainFrame::CreatePkRemoteWidget()
{
	if (m_pkRemoteWgt)
		return;
	auto *remote = new QWidget(this);
	remote->setObjectName("pk_remote_wgt");
	const QPoint origin = m_preview->mapTo(this, QPoint());
	// The remote picture takes the right half of the preview, in window coordinates: a preview
	// 1280 wide at x 100 gives x 740 and width 640.
	remote->setGeometry(origin.x() + m_preview->width() / 2, origin.y(),
			    m_preview->width() / 2, m_preview->height());
	remote->setAttribute(Qt::WA_TranslucentBackground);
	remote->hide();
	/* The battle channel draws into it from its own threads: its id is taken here. */
	m_pkRemoteWinId = (unsigned long long)remote->winId();
	m_pkRemoteWgt = remote;
	// The rectangle is relative to the preview, hence the added preview origin. The first report
	// after a hide also shows the widget again.
	connect(this, &CMainFrame::signal_PreviewPkResized, remote, [this, remote](QRect rect) {
		if (remote->isHidden())
			remote->show();
		remote->move(rect.topLeft() + m_preview->mapTo(this, QPoint()));
		remote->resize(rect.size());
	});
}

unsigned long long CMainFrame::GetPkVideoWinId() const
{
	// Only the stored number is returned. Asking the widget for its id here would touch it outside
	// the interface thread.
	return m_pkRemoteWinId;
}

void CMainFrame::PreviewToPk()
{
	config_t *profile = ProfileConfig();
	// The canvas size is saved before it is overwritten, for PreviewToNormal to restore. The two
	// calls must alternate: a second call in a row would save 704 x 1280 as the size to go back
	// to.
	m_savedBaseCX = (int)config_get_uint(profile, "Video", "BaseCX");
	m_savedBaseCY = (int)config_get_uint(profile, "Video", "BaseCY");
	config_set_uint(profile, "Video", "BaseCX", 704);
	config_set_uint(profile, "Video", "OutputCX", 704);
	config_set_uint(profile, "Video", "BaseCY", 1280);
	config_set_uint(profile, "Video", "OutputCY", 1280);

	const QSize preview = PreviewPixelSize();
	if (m_preview)
		m_preview->ApplyZoomFactor(
		    (float)co_host::PkZoomFactor(preview.width(), preview.height()));
	m_previewMode = 1;
	ResetVideo(1);
	if (m_pkRemoteWgt && m_pkRemoteWgt->isHidden())
		m_pkRemoteWgt->show();
}

void CMainFrame::PreviewToNormal()
{
	config_t *profile = ProfileConfig();
	// Only the width passes through RoundUpTo32; the height goes back as it was saved. Output and
	// base size are kept equal, as in the other switches.
	const int width = co_host::RoundUpTo32(m_savedBaseCX);
	config_set_uint(profile, "Video", "BaseCX", (uint64_t)width);
	config_set_uint(profile, "Video", "OutputCX", (uint64_t)width);
	config_set_uint(profile, "Video", "BaseCY", (uint64_t)m_savedBaseCY);
	config_set_uint(profile, "Video", "OutputCY", (uint64_t)m_savedBaseCY);
	// The mode is 1 during the battle, 2 while the canvas is reset to its old size, and 0
	// afterwards.
	m_previewMode = 2;
	ResetVideo(2);
	m_previewMode = 0;
}

void CMainFrame::on_reset_video_reslution_clicked()
{
	if (m_bStreaming) {
		CWndRemind::Ask(QString::fromUtf8("注意"),
				QString::fromUtf8("直播中不可以切换横竖屏，请关播后设置"), this, "确定");
		return;
	}
	SwapOrientation();
}

void CMainFrame::SwapOrientation()
{
	// The button's handler has already refused with a message during a show; this check makes a
	// direct call do nothing then as well.
	if (m_bStreaming)
		return;
	config_t *profile = ProfileConfig();
	int width = (int)config_get_uint(profile, "Video", "BaseCX");
	int height = (int)config_get_uint(profile, "Video", "BaseCY");
	// Both values are changed in place, then written as base and output size before the video is
	// reset.
	co_host::SwapOrientationSize(width, height);
	config_set_uint(profile, "Video", "BaseCX", (uint64_t)width);
	config_set_uint(profile, "Video", "OutputCX", (uint64_t)width);
	config_set_uint(profile, "Video", "BaseCY", (uint64_t)height);
	config_set_uint(profile, "Video", "OutputCY", (uint64_t)height);
	ResetVideo(0);
}
