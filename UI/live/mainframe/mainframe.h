/* CMainFrame: the program's one main window.  Construction builds the window and its
 * threads but loads nothing; ZUBInit (the load sequence) opens the profile, resets the
 * core's audio and video, loads the modules and the scene collection and shows the
 * window; closeEvent saves and stops what runs.  The other areas of the main window add
 * their slots and members here; the widget-free rules live in models/, the calls into the
 * other areas of the program go through seams/.
 *
 * Files: mainframe.cpp (object, constructor, destructor, accessor, names), mainframe-
 * load.cpp (load sequence, core signals, primitives, module paths), mainframe-close.cpp
 * (close sequence, the room-message pump's stop), mainframe-profile.cpp (profile and
 * encoders), mainframe-video.cpp (audio and video reset, preview fits), mainframe-audio-
 * channels.cpp (output channel devices), mainframe-render.cpp (the preview's drawing),
 * mainframe-scenes-file.cpp (the scene collection's load, save and clear), mainframe-
 * scenes.cpp (scenes, items and switching), mainframe-source-events.cpp (the core's
 * source, media and transition signals), mainframe-add-source.cpp (adding material),
 * mainframe-edit-source.cpp (editing a source from the list), mainframe-audio.cpp (the
 * volume controls, audio-slider.h), mainframe-live.cpp (the start button, the push
 * route, the stops), mainframe-live-prompt.cpp (the push-failure prompt), mainframe-
 * master-channel.cpp (the RTC master channel), mainframe-cohost.cpp (co-hosting, the
 * link panel, the co-host levels), mainframe-battle.cpp (the battle button and canvas,
 * the orientation switch), mainframe-status.cpp (the one-second refresh and the push
 * figures), mainframe-record.cpp (the record button), mainframe-room-messages.cpp (the
 * room's chat, gifts and thanks through the pump), mainframe-room-notices.cpp (kicks,
 * warnings, tips, versions, the audience-interaction settings), mainframe-companion.cpp
 * (the vote companion and its commands), mainframe-tools.cpp (the interactive tool
 * entries).
 *
 * Interface thread, except where a member says otherwise. */
#pragma once

#include "zub-main-window.h"
#include "agora-media-log.h"
#include "gift-data.h"
#include "gift-tray.h"
#include "im-message.h"
#include "link-records.h"
#include "media-encode-config.h"
#include "pk-im-records.h"
#include "push-types.h"
#include "zub-wrappers.h"
#include "models/frameless-regions.h"
#include "models/preview-fit.h"
#include "signal-container.h"
#include "thread-pool.h"

#include <zub.h>
#include <zub-hotkey.h>
#include <util/platform.h>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AddSourceEvent;
class CMainTitleBar;
class CWndAudioSlider;
class CWndDuration;
class DownloadThread;
class NormalVideoMode;
class zub_publisher_log;
class QAction;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class SourceTree;
class ZUBBasicPreview;
class ZUBQTDisplay;

using ZUBSignalList = std::vector<std::shared_ptr<ZUBSignal>>;
Q_DECLARE_METATYPE(ZUBSignalList)
/* The online list that on_onlines_update receives; its sender keeps and releases it. */
Q_DECLARE_OPAQUE_POINTER(zub_data_array_t *)
Q_DECLARE_METATYPE(zub_data_array_t *)

enum class SavedFile;

class CMainFrame : public ZUBMainWindow
{
	Q_OBJECT
	Q_PROPERTY(QString token READ GetToken)
	Q_PROPERTY(QString taviid READ GetTaviId)
	Q_PROPERTY(QString roomid READ GetRoomId)

      public:
	explicit CMainFrame(QWidget *parent = nullptr);
	~CMainFrame() override;

	/* ZUBMainWindow */
	config_t *ProfileConfig() const override { return m_profileConfig.get(); }
	void ZUBInit() override;
	int ProfileFilePath(char *buf, size_t size, const char *file) const override;

	/* MainWindowServices */
	void SetDisplayAffinity(QWidget *window) override;
	zub_source_t *GetCurrentScene() override;
	CanvasPlacement GetCanvasPlacement() const override;
	gs_vertbuffer_t *UnitSquareBuffer() const override { return m_unitSquare; }
	LayoutScaleRecord GetLayoutScaleRecord() const override;
	ZUBBasicPreview *PreviewCanvas() const override { return m_preview; }
	int SavingDisabledCount() const override { return m_saveDisableCount; }
	bool AddDownloadTask(const DownloadThreadTask &task) override;

	/* Profile settings (mainframe-profile.cpp). */
	bool InitBasicConfig();
	bool ApplyProfileDefaults();
	void ApplyEncoderDefaults();
	void FallBackToSoftwareEncoder();

	/* Audio and video reset (mainframe-video.cpp).  ResetVideo's mode: 0 normal, 1
	 * battle, 2 returning from a battle; the result is the core's reset code. */
	bool ResetAudio();
	int ResetVideo(int mode);
	void GetConfiguredFps(uint32_t &num, uint32_t &den) const;
	int GetFrameRate() const;
	void FitPreviewToBase(int baseCX, int baseCY);
	void FitPreviewForPk(int baseCX, int baseCY);
	/* The canvas size as last drawn in the preview (m_previewCX, m_previewCY, written by
	 * the render callback).  Any thread. */
	QSize DrawnCanvasSize() const;

	/* Output channel devices (mainframe-audio-channels.cpp). */
	void ResetAudioChannelSource(const char *sourceId, const char *deviceId,
				     const char *deviceDesc, int channel);
	void CreateDefaultAudioSources();
	std::string GetChannelDeviceId(int channel) const;

	/* Scene collection (mainframe-scenes-file.cpp).  Load reads the collection file
	 * (its ".bak" when it is damaged) or makes the default scene; ClearAllSceneData
	 * empties the output channels and removes every source; BuildSceneCollectionData
	 * returns the file's object with one reference. */
	void Load(const char *file);
	void ClearAllSceneData();
	zub_data_t *BuildSceneCollectionData(int transitionDuration, zub_source_t *scene,
					     zub_source_t *programSource);

	/* Scenes (mainframe-scenes.cpp).  GetSelectedSceneItem: the first selected row's
	 * item, null when none.  CanRemoveSource: false (with the final-scene notice) for
	 * the last scene. */
	ZUBSceneItem GetSelectedSceneItem() const;
	bool CanRemoveSource(zub_source_t *source);
	void CreateFadeTransition();
	void InstallTransition(ZUBSource transition);
	void SwitchToScene(ZUBSource scene, bool force, bool direct);
	void SetCurrentScene(zub_scene_t *scene, bool force, bool direct);
	void SelectSceneListEntry(ZUBSource scene);
	/* The camera's beauty filter with a new reference (null when there is none).  Any
	 * thread. */
	ZUBSource GetBeautyFilter() const override;

	/* The core's video reset; tests replace it to script failures (null restores the
	 * core's). */
	using VideoResetCall = int (*)(zub_video_info *ovi);
	static void SetVideoResetCall(VideoResetCall call);

	int m_previewX = 0, m_previewY = 0;
	int m_previewCX = 0, m_previewCY = 0;
	float m_previewScale = 1.0f;
	int m_savedBaseCX = 0, m_savedBaseCY = 0;
	gs_vertbuffer_t *m_box = nullptr;
	gs_vertbuffer_t *m_boxLeft = nullptr;
	gs_vertbuffer_t *m_boxTop = nullptr;
	gs_vertbuffer_t *m_boxRight = nullptr;
	gs_vertbuffer_t *m_boxBottom = nullptr;
	gs_vertbuffer_t *m_circle = nullptr;
	gs_vertbuffer_t *m_unitSquare = nullptr;
	std::atomic<int> m_saveDisableCount{1};
	bool m_projectChanged = false;
	int m_previewMode = 0;
	bool m_recording = false;
	/* The file the running recording writes, as its start named it. */
	std::string m_recordingFile;
	/* Written by the stop on the work pool, read by the interface thread's tick. */
	std::atomic<int> m_masterState{2};
	/* The co-host levels in percent and the mute switches: written on the interface
	 * thread, read by the RTC channel windows on theirs. */
	std::atomic<int> m_micVolume{100}, m_playbackVolume{100};
	std::atomic<bool> m_micMuted{false}, m_playbackMuted{false};
	/* The link mode of the running master channel, -1 without one: the frame callback
	 * reads it on the core's video thread. */
	std::atomic<int> m_masterLinkMode{-1};
	/* The master channel's push statistics (mainframe-master-channel.cpp); the log
	 * exists from a master start until StopPush_Agora. */
	CAgoraMediaLog m_agoraMediaLog;
	std::unique_ptr<zub_publisher_log> m_publisherLog;
	/* Guards only the marks below, never the engine, the reports or the join: a stop
	 * (work pool, or the interface thread when the failure prompt ends the show) that
	 * comes while a start runs marks itself and returns, and the start ends the channel
	 * when its steps are done; a start waits a bounded time for a teardown still
	 * running.  Whoever holds a mark owns the engine and the publisher log. */
	std::mutex m_masterMutex;
	std::condition_variable m_masterIdle;
	bool m_masterStarting = false;
	bool m_masterStopAsked = false;
	bool m_masterTearingDown = false;
	/* A battle link is up (between the battle API's link success and link stop). */
	bool m_inBattle = false;
	zub_data_t *m_mediaSettings = nullptr;
	zub_data_t *m_roomPromptSettings = nullptr;
	/* The watch-together list ("id", "name", "url", "pic"), null until the service
	 * answered. */
	zub_data_array_t *m_movieList = nullptr;
	QRect m_pkRemoteRect;
	PkPreviewLayout m_pkLayout;
	/* The service's answer to the encoder-switch report that follows each gift-list
	 * load: the clarity levels the media settings offer.  Interface thread. */
	MediaEncodeConfig m_clarityConfig;

	ZUBBasicPreview *m_preview = nullptr;
	QListWidget *m_sceneList = nullptr;
	SourceTree *m_sourceList = nullptr;
	/* The co-host applicants popup (CWndLinkUser through LiveToolsSeam), while open. */
	QPointer<QWidget> m_linkUserPopup;
	/* The recording-path tip (CWndToolTips), while shown. */
	QPointer<QWidget> m_recordTips;

	/* The widget tree (mainframe-layout.cpp).  Widgets of other areas come from their
	 * seams and stay null until those areas install them. */
	CMainTitleBar *m_titleBar = nullptr;
	QWidget *m_leftToolsBar = nullptr;
	QWidget *m_leftColumn = nullptr;
	QToolButton *m_orientationButton = nullptr;
	QToolButton *m_addButton = nullptr;
	QToolButton *m_addButtonHidden = nullptr;
	QWidget *m_liveToolGroup = nullptr;
	QWidget *m_bottomBar = nullptr;
	QWidget *m_rightColumn = nullptr;
	QWidget *m_usersInfos = nullptr;
	QWidget *m_chatWgt = nullptr;
	QWidget *m_gamesButton = nullptr;
	/* The watch-together button, first in the bottom bar's row, made once the service's
	 * film list has loaded (AddTaviMovieButton). */
	QWidget *m_taviMovieButton = nullptr;
	QHBoxLayout *m_bottomRow = nullptr;
	QWidget *m_lockButton = nullptr;
	/* Where the microphone and playback sliders go (the audio sliders' code places
	 * them). */
	QVBoxLayout *m_sliderColumn = nullptr;
	QToolButton *m_recordButton = nullptr;
	QLabel *m_recordTimeLabel = nullptr;
	QLabel *m_recordIndicator = nullptr;
	QToolButton *m_liveButton = nullptr;
	CWndDuration *m_liveDuration = nullptr;
	QLabel *m_statusLabel = nullptr;
	QCheckBox *m_micIndicator = nullptr;
	QCheckBox *m_playbackIndicator = nullptr;
	QWidget *m_audienceLinkDlg = nullptr;
	QWidget *m_meansManager = nullptr;
	QObject *m_giftTrayManager = nullptr;
	QPointer<QWidget> m_floatChat;
	QPointer<QWidget> m_starPkDlg;
	/* The window's position at its last move event (the star-battle window moves by the
	 * difference). */
	QPoint m_lastMovePos;
	/* The battle choice dialog (PKArenaDlg) and the remote host's video area
	 * ("pk_remote_wgt"), made by the first press of the battle button while live. */
	QPointer<QWidget> m_pkArenaDlg;
	QPointer<QWidget> m_pkRemoteWgt;
	std::atomic<unsigned long long> m_pkRemoteWinId{0};
	QAction *actionLockPreview = nullptr;
	/* The open filters dialog, null when none. */
	QPointer<QWidget> m_filtersDialog;
	/* The beauty panel (BeautySetWgt through the beauty seam), once opened while signed
	 * in; dropped at sign-out. */
	QPointer<QWidget> m_beautySetWgt;
	/* "games_setting" and "games_groups", both empty at first. */
	zub_data_t *m_gamesData = nullptr;
	/* The games requests sent on the service pool and not answered yet. */
	int m_gamesRequests = 0;

	/* Frameless state (mainframe-frameless.cpp). */
	bool m_dragging = false;
	int m_hitRegion = 0;
	QPoint m_pressGlobalPos;
	QPoint m_currentGlobalPos;
	QRect m_pressGeometry;
	QSize m_minimumSize{frameless::kMinimumWidth, frameless::kMinimumHeight};
	frameless::HitRects m_hitRects;

	/* The account store's values as text (part of the window's meta-object). */
	Q_INVOKABLE QString GetTaviId() const;
	Q_INVOKABLE QString GetRoomId() const;
	Q_INVOKABLE QString GetToken() const;

	/* The preview (mainframe-preview.cpp).  OnPreviewDisplayCreated adds DrawPreview
	 * to the preview's display and fits the canvas; OnPreviewResized places it again
	 * (also for a battle) and the gift banner beside it; BuildPreviewMenu is the preview
	 * menu, owned by the caller. */
	void OnPreviewDisplayCreated(ZUBQTDisplay *display);
	void OnPreviewResized();
	/* The gift banner window beside the canvas, vertically centred on the preview; shown
	 * too when show is set. */
	void PlaceGiftBanner(bool show = false);
	QMenu *BuildPreviewMenu();
	void UpdateLockPreviewButton();
	static void DrawPreview(void *data, uint32_t cx, uint32_t cy);

	/* Editing (mainframe-edit-actions.cpp). */
	void ShowFiltersWindow(zub_source_t *source);
	/* The confirmation of removing count items: true on "Yes". */
	bool ConfirmRemoveItems(int count);
	bool HasCameraItem();
	ZUBSource GetCameraItemSource();

	/* Adding material (mainframe-add-source.cpp).  AddSourceOfKind makes a source of a
	 * chooser kind (0 camera, 1 text, 2 image, 3 slide show, 4 local play list, 5
	 * network video, 6 window, 7 whole screen, 8 free region) from a dialog's answer (see
	 * models/source-answers.h for the keys; null only for kinds 2, 7 and 8, which run
	 * their own file dialog or region picker), through SourceDialogsSeam's record
	 * operations; places it with AddSourceToScene and reports the addition to the media
	 * log when it was placed.  Any other kind, or a null answer, does nothing.  A camera
	 * device already in use shows the CWndCameraExists notice instead.
	 * AddSourceToScene: the source as a new visible item on top of the current scene
	 * (one atomic update inside the graphics context; the core's "item_add" lists and
	 * selects it); false, nothing added, when there is no current scene.  The caller
	 * keeps its reference.  fitLarger: a screen capture, which may be larger than the
	 * canvas, is fitted into the canvas whenever it is (its item is bounded by the canvas
	 * with "scale inner only when larger", top left). */
	void AddSourceOfKind(const zub_data_t *answer, unsigned kind);
	bool AddSourceToScene(zub_source_t *source, bool fitLarger = false);

	/* The volume controls (mainframe-audio.cpp): microphone sources
	 * ("wasapi_input_capture") and desktop sources ("wasapi_output_capture"). */
	CWndAudioSlider *m_micAudioSlider = nullptr;
	CWndAudioSlider *m_desktopAudioSlider = nullptr;

	/* Live start and stop (mainframe-live.cpp).  The room's link mode as the start-live
	 * dialog stores it ("LinkMode"); -1 is no push type. */
	using PUSH_TYPE = int32_t;
	/* The business type code of a link mode.  Any thread. */
	int GetPushTypeCode(int linkMode) const override;
	/* The status line's push figures (mainframe-status.cpp). */
	int GetMasterBitrate();
	/* Link modes 1, 21 and 33 push through the push controller. */
	static bool IsNormalPushType(int linkMode);
	void BuildPushMode();
	int StartPush(PUSH_TYPE x);
	void StopLive();
	void UpdateLiveButton(int state);
	void OnPublishFailed();
	/* The battle canvas (704 x 1280) and back, for the push controller
	 * (mainframe-battle.cpp). */
	void PreviewToPk() override;
	void PreviewToNormal() override;
	/* The native window id of "pk_remote_wgt", 0 without it.  Any thread. */
	unsigned long long GetPkVideoWinId() const override;
	/* The portrait/landscape counterpart of the canvas size, written and reset in mode
	 * 0; nothing while live. */
	void SwapOrientation();

	/* The real-time master channel (mainframe-master-channel.cpp).  StartMasterPush runs
	 * on the work pool with the push address answer's RTC application id, channel key
	 * and provider: 0 when joined, negative on failure (the host was prompted except for
	 * -5, no link mode, and -4, the show ended before or during the start, whose channel
	 * the start then ended itself).  It waits at most 10 s for the last channel's
	 * teardown.  StopMasterPush(1) runs StopPush_Agora, which never waits for a start. */
	int StartMasterPush(const std::string &appId, const std::string &channelKey, int provider);
	void StopMasterPush(int value);
	/* The room reports that follow a started master channel ("/m/zubpage/setting",
	 * "/zub/link/setConfig", the stream up and "/ext/report/zubLinkMode").  Work pool. */
	void ReportMasterStart();
	/* The studio's 640 x 360 I420 picture into the co-host layout while the channel of
	 * link mode 6 is joined.  The core's video thread. */
	static void OnRawVideoForLink(void *param, struct video_data *frame);

	/* The co-host levels (mainframe-cohost.cpp): 0 while muted, else the percent.  Any
	 * thread. */
	int GetMicVolume() const override;
	int GetPlaybackVolume() const override;
	/* The applicants popup's tree and the link panel's wait list, when they exist. */
	void RefreshLinkLists();
	/* The push mode with a reference of the caller's own (null when none).  Any
	 * thread. */
	std::shared_ptr<NormalVideoMode> PushMode() const;
	/* Tests: the failure prompt's count-down in seconds (10). */
	static void SetPromptSeconds(int seconds);
	/* Tests: the 32-bit millisecond clock of the live and record durations (null
	 * restores CLOCK_MONOTONIC). */
	using TickCall = uint32_t (*)();
	static void SetTickCall(TickCall call);
	static uint32_t TickCount();

	/* The in-battle display (PKMainWgt), the co-host link panel and the layout the link
	 * windows go into; null until the co-host and battle code of the window places them. */
	QPointer<QWidget> m_pkMainWgt;
	QWidget *m_linkPanel = nullptr;
	QBoxLayout *m_linkLayout = nullptr;
	LiveSettings m_startLiveInfo;
	uint32_t m_liveStartTick = 0;
	/* Interface thread: the live button shows the show's clock, from the show's start to
	 * the host's end of it (the show's end may still be reported on the pool meanwhile,
	 * while m_bStreaming still holds). */
	bool m_liveClockShown = false;
	/* The host (or the prompt) ended the running show and its end is still under way on
	 * the pool; cleared when that end is done or the next show starts. */
	std::atomic<bool> m_showEnding{false};
	/* The number of the latest show, counted by StartStreaming; with m_showMutex, so that
	 * a late end of an earlier show leaves a later one live. */
	unsigned m_showNumber = 0;
	std::mutex m_showMutex;
	/* Interface thread: the queued end of the show the host ended last, which the close
	 * lets finish within its bound before the pool's queue is dropped. */
	std::future<void> m_showEndQueued;
	uint32_t m_recordStartTick = 0;
	std::atomic<int> m_pushErrorFlag{0};
	std::atomic<int> m_promptAllowed{1};
	/* Set by StartStreaming, taken (on the interface thread) by the first end of the show:
	 * one show, one stream-down, whichever ways it is ended and however late. */
	std::atomic<bool> m_streamDownOwed{false};
	int m_stopReason = 0;
	std::atomic<int> m_masterUsed{2};
	int64_t m_lastDroppedFrames = 0;
	/* The core's count of frames that failed to render, at the previous refresh. */
	uint32_t m_lastFailedRenderFrames = 0;

      public slots:
	/* Queues one save of the scene collection for this pass of the event loop (nothing
	 * while saving is disabled); SaveProjectDeferred performs it.  DeferSaveBegin and
	 * DeferSaveEnd bracket a batch (any thread); the end saves once. */
	void SaveProject() override;
	void SaveProjectDeferred();
	void DeferSaveBegin();
	void DeferSaveEnd();

	/* Scenes and items, requested by name by the core's signal handlers. */
	void SetCurrentScene(ZUBSource scene, bool force = false, bool direct = false);

	/* The beauty tool button's entry (mainframe-beauty-panel.cpp): signed out, the
	 * sign-in prompt; signed in, the beauty panel (built once) at (88, 51), the window's
	 * height minus 59, shown. */
	void on_interactive_beauty_clicked();
	/* For the sign-out: hides the beauty panel, schedules its destruction and forgets
	 * it, so the next account's opening builds a new one. */
	void CloseBeautyPanel();
	/* The sign-out, invoked by name by the account card (mainframe-sign-out.cpp): clears
	 * the docked chat, the floating chat and the audience panel and closes the beauty
	 * panel. */
	void on_user_logout();
	void AddSceneItem(ZUBSceneItem item);
	void RemoveSceneItem(ZUBSceneItem item);
	void AddScene(ZUBSource source);
	/* A removed scene's list entry, connections and references go; a removed current
	 * scene hands over to the first remaining one. */
	void RemoveScene(ZUBSource source);
	void RenameSources(ZUBSource source, QString newName, QString prevName);
	void SelectSceneItem(ZUBScene scene, ZUBSceneItem item, bool select);
	void ReorderSources(ZUBScene scene);
	void RemoveSelectedScene();
	void RemoveSelectedSceneItem();
	/* Advances a stopped media source's play list (mainframe-source-events.cpp). */
	void MediaStopped(ZUBSource source);
	void SetMediaPlayerListener(const zub_source_t *source);
	/* The fade transition's stops; nothing follows them in this window. */
	void TransitionStopped();
	void TransitionFullyStopped();

	/* Live start and stop (mainframe-live.cpp, mainframe-live-prompt.cpp). */
	void on_toggle_stream();
	int StartStreaming();
	void StopStreaming();
	void StopPusher();
	void popUpPrompt(QString strInfo);
	void on_waring_stop_streaming();
	/* "--startstreaming": the saved start-live choices, then the start as the button
	 * makes it. */
	void StartFromCommandLine();
	/* The status line's figures: kbit/s and dropped frames of the push. */
	int GetSendBytes();
	int GetDroppedFrames();
	/* The stream output is dropping frames now (its congestion is full). */
	bool PushCongested();
	/* The record button (mainframe-record.cpp). */
	void on_toggle_record();
	void StartRecording();
	void StopRecording();
	void ForceStopStreaming();
	/* A recording that stopped on an error (queued from the push controller): the
	 * record widgets go back to idle and the host is told once, in the window's box,
	 * which folder could not be written.  lastError goes to the log only. */
	void onRecordingFailed(QString lastError);

	/* Saves the profile settings safely (temporary suffix "tmp"). */
	void SaveConfig();
	/* A modal notice box with strMsg (any thread may invoke it by name). */
	void show_msg(QString strMsg);
	/* Places the gift banner window beside the canvas. */
	void ResetGiftTrayPos();
	/* The live duration's tick (m_durationTimer) and the chat delivery's tick
	 * (m_chatTimer). */
	void UpdateDuration();
	void on_chat_update();

	/* Room messages (mainframe-room-messages.cpp).  on_add_chat_news, on_gift_news and
	 * onNewGiftTray are called directly on the IM adaptor's worker; the others on the
	 * interface thread. */
	void on_add_chat_news(Chat::IMMessage message);
	void on_gift_news(QString taviid, QString nick, QString product_id, QString text,
			  int buy_count, QString time_t, QString giftFilePath);
	void onNewGiftTray(std::shared_ptr<GiftTray> pGiftTray);
	void on_show_chat_news();
	/* Sends msg to the room on the work pool; accepted, it comes back through the pump
	 * (and is_clean empties the chats' inputs). */
	void on_send_chat_message(bool is_clean, QString msg);
	/* Kicks, notices and versions (mainframe-room-notices.cpp). */
	void on_interactive_administrator_clicked();
	void on_kick(Ws_Kick ws_kick);
	void on_warning_notice(WarningWindow warningWindow);
	void on_suspendTips(SuspendTips suspendTips);
	void on_thumbs_update(QString thumbs);
	/* The floating chat's online count from array (a zub_data_array_t *, which the
	 * caller releases after the call); count is not used.  Anything else in array
	 * changes nothing. */
	void on_onlines_update(int count, QVariant array);
	void on_version_update(int nVersion);

	/* The vote companion (mainframe-companion.cpp). */
	void on_interactive_scalar_clicked();
	void on_signal_start_clicked(int plug_type, int plug_mode, int text_color,
				     int game_timer_status, int max_time);
	void on_signal_stop_clicked();
	void on_signal_pause_event(bool pause);
	void on_signal_timer_start_clicked(int max_time);
	void on_signal_timer_stop_clicked();
	void on_signal_clear_clicked();
	void on_signal_add_clicked(int teams, int packets);
	void on_signal_sub_clicked(int teams, int packets);
	void on_signal_note_clicked(int plug_note_color);

	/* The interactive tool entries (mainframe-tools.cpp). */
	void on_interactive_setting_clicked();
	void on_interactive_chat_clicked();
	void on_interactive_chat_clicked_user();
	void on_tavi_movie_clicked();

	/* The title bar and its menu (mainframe-titlebar.cpp). */
	void on_setup_clicked();
	void on_mini_clicked();
	void on_max_clicked();
	void on_close_clicked();
	void on_menu_triggered(QAction *action);
	void on_arrwidget_close_cliked(QWidget *widget);
	/* A viewer's nick from the user card, put into the chat input. */
	void on_at_ta(QString nick);

	/* The preview's menu and lock (mainframe-preview.cpp). */
	void on_preview_customContextMenuRequested(QPoint pos);
	void on_actionLockPreview_triggered();
	void on_toggle_lockPreview();

	/* Editing the current scene's items (mainframe-edit-actions.cpp). */
	void on_action_openCameraConfig_triggered();
	void on_actionAdvAudioProperties_triggered();
	void OpenFilters(ZUBSource source);
	void OpenFilters();
	void on_actionRemoveSource_triggered();
	void on_actionRotate90CCW_triggered();
	void on_actionRotate90CW_triggered();
	void on_actionFlipHorizontal_triggered();
	void on_actionFlipVertical_triggered();
	void on_actionFitToScreen_triggered();
	void on_actionStretchToScreen_triggered();
	void on_actionCenterToScreen_triggered();
	void on_actionVerticalCenter_triggered();
	void on_actionHorizontalCenter_triggered();
	void on_actionSourceUp_triggered();
	void on_actionMoveUp_triggered();
	void on_actionSourceDown_triggered();
	void on_actionMoveDown_triggered();
	void on_actionMoveToTop_triggered();
	void on_actionMoveToBottom_triggered();
	void on_actionResetTransform_triggered();
	void NudgeUp();
	void NudgeDown();
	void NudgeLeft();
	void NudgeRight();

	/* The add buttons: the chooser, then the kind's dialog and AddSourceOfKind.  A
	 * second camera in the current scene is refused with a message box. */
	void on_sources_manager_add_clicked();
	/* The source list's edit request: the kind's dialog filled from the source and the
	 * accepted answer written back ("dshow_input": the camera dialog, modeless;
	 * "ffmpeg_source", "slideshow", "text_gdiplus", "game_capture": modal dialogs); any
	 * other kind does nothing. */
	void on_editSource(ZUBSource source);
	/* The core's activation of a source with audio: attached to its kind's volume
	 * control unless its private settings have "mixer_hidden"; other kinds are not
	 * shown.  Deactivation detaches it (a source not attached changes nothing). */
	void ActivateAudioSource(ZUBSource source);
	void DeactivateAudioSource(ZUBSource source);

	/* The master channel (mainframe-master-channel.cpp): its stop, and what the RTC
	 * side and the co-host layout invoke by name from their threads. */
	void StopPush_Agora();
	/* Leaves the channel, closes its reports and releases the engine; the caller holds
	 * the teardown mark. */
	void TearDownMaster();
	/* The start's steps up to the join, run while the start mark is held. */
	int RunMasterStart(const std::string &appId, const std::string &channelKey, int provider,
			   int linkMode);
	void onJoinedChannel(int uid);
	void onUserOffLine(int nWindowIndex);
	/* Blocking queued from the layout's threads: the link card's native window. */
	void *onWindowHandle(int index, unsigned int remoteId);
	void onAgoraError(int err, QString message);
	void onAgoraConnectionLost();
	void onAgoraConnectionInterrupted();

	/* Co-hosting (mainframe-cohost.cpp): the link panel's reports, the link panel itself,
	 * the sliders' levels and the link list actions. */
	void onConnection(int status);
	void onLinkSwitchStatus(int status);
	void UpdateLinkUI(bool bShowLinkUI);
	void ResetLinkWnd(uint32_t uid);
	void onMicMute(bool mute);
	void onPlaybackMute(bool mute);
	void onMicVolumeChanged(int value);
	void onPlaybackVolumeChanged(int value);
	void on_link_status_changed(bool state);
	void on_link_agree_clicked(std::string taviid, std::string agora_taviid);
	void on_link_refuse_clicked(std::string taviid, std::string agora_taviid);
	void onVideoLinkUpdate(VideoLink videoLink);
	void on_interactive_link_clicked();
	void on_linkNum_clicked();

	/* The battle (mainframe-battle.cpp). */
	void onPKStart(PK::IM_MSG::StarPkLinkSuccess::MainStruct data);
	void onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct data);
	void on_interactive_pk_clicked(QPoint pos);
	void on_reset_video_reslution_clicked();
	/* The media settings dialog (dialogs/media-setting.h) run modally on
	 * m_mediaSettings; the callers refuse it while live. */
	void RunMediaSettings();

	/* Games (mainframe-games.cpp).  The games button's entry, the queue window's five
	 * signals (connected by name), the room's queue change and the players' team-up and
	 * refusal notices; the QString form of games_user_team is the one the room's
	 * queued invocation reaches. */
	void on_toggle_games();
	void on_game_start_clicked(bool start);
	void on_freshen_clicked();
	void on_invite_clicked(const char *id);
	void on_refuse_clicked(const char *id, const char *reason);
	void on_finish_clicked(const char *id);
	void gammes_refesh_queue();
	void games_user_refuse();
	void games_user_team(const char *taviid, const char *nick);
	void games_user_team(QString taviid, QString nick);
	/* Asks the service on the work pool whether this account is offered games and shows
	 * or hides the games button by the answer (a signed-in start, every sign-in). */
	void RequestGamesEntry();

      signals:
	/* The battle's remote picture rectangle, in preview pixels. */
	void signal_PreviewPkResized(QRect rect);
	/* A co-host agreed; the push mode of the normal route takes it. */
	void send_LinkAgree(std::string taviid);

      protected:
	void closeEvent(QCloseEvent *event) override;
	void hideEvent(QHideEvent *event) override;
	void showEvent(QShowEvent *event) override;
	void paintEvent(QPaintEvent *) override {}
	void mousePressEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void keyPressEvent(QKeyEvent *event) override;
	void changeEvent(QEvent *event) override;
	/* Keeps the beauty panel's height (the window's height minus 59); places and shows
	 * the gift banner window. */
	void resizeEvent(QResizeEvent *event) override;
	/* Takes the companion windows along: the games badge, the recording tip, the battle
	 * display and remote picture, the star-battle window and the gift banner window. */
	void moveEvent(QMoveEvent *event) override;
	/* The window filters the whole application's mouse and key events: moves and
	 * presses over its children near its edges reach the region handling, Alt+F4 over
	 * any of its children the close button. */
	bool eventFilter(QObject *watched, QEvent *event) override;

      private slots:
	/* Loads the gift catalogue on the work pool (a signed-in start, every sign-in), then
	 * reports the encoder switch and keeps the service's answer in m_clarityConfig. */
	void QueueGiftListTask();
	/* The room chat's request for the floating chat. */
	void OpenFloatingChat();

      private:
	void InitZUBCallbacks();
	void InitPrimitives();
	void AddUserModulePaths();
	/* The widget tree and its connections (mainframe-layout.cpp). */
	void BuildWidgets();
	QWidget *BuildLeftColumn();
	QWidget *BuildRightColumn();
	QWidget *BuildBottomBar();
	/* Shows the floating chat at its last row; its first show places it beside the
	 * window (mainframe-tools.cpp). */
	void ShowFloatingChat();
	void BuildAudioSliders();
	/* The add flow's picture file dialog; empty when none was chosen. */
	QString ChooseImageFile();
	void PlaceNewSource(zub_source_t *source, const AddSourceEvent &event,
			    bool fitLarger = false);
	void ConnectRoomPanels();
	/* The star battle window on the first activity message and the one handler of the
	 * battle API's card results (mainframe-battle-dialogs.cpp). */
	void ConnectBattleDialogs();
	/* The connections of the co-host dialog, the link list updates and the sliders
	 * (mainframe-cohost.cpp), and of the battle and orientation buttons and the battle
	 * API's link messages (mainframe-battle.cpp). */
	void ConnectCoHost();
	void ConnectBattle();
	/* The live tool group's chat, setting, room-control, counter and beauty signals to
	 * their entries (mainframe-tools.cpp), each once. */
	void ConnectLiveTools();
	/* The battle display over the preview, the remote video area and their connections,
	 * each made once. */
	void CreateBattleDisplay();
	void CreatePkRemoteWidget();
	/* The push mode's push error and the display's close (once per push mode). */
	void ConnectPushModeToBattle(NormalVideoMode *mode);
	/* The live show's end from the battle display: StopLive without showing the battle
	 * item again. */
	void StopLiveFromBattle();
	/* A failed master start's prompt (queued) with text. */
	void PromptMasterFailure(const std::string &text);
	/* Frameless handling; true when the event was consumed. */
	bool HandleRegionMove(const QPoint &globalPos);
	bool HandleRegionPress(Qt::MouseButton button, const QPoint &globalPos);
	void HandleRegionRelease();
	bool HandleAltF4(QKeyEvent *event);
	void RecomputeHitRects();
	bool m_screenWatched = false;
	void RunFeedback();
	void OpenAcademyPage();
	/* Runs an item callback over the current scene's items (mainframe-edit-
	 * actions.cpp). */
	void EnumCurrentScene(bool (*callback)(zub_scene_t *, zub_sceneitem_t *, void *),
			      void *param);
	void SetSelectedOrder(int movement);
	void Nudge(float dx, float dy);
	void StopChatPump();
	void ChatPump();
	/* Delivers a rendered chat line: target 1 the docked chat (with the follow thanks
	 * and the welcome), 2 the floating chat. */
	void ShowRoomMessage(int target, const Chat::IMMessage &message);
	/* The thanks for a gift delivered to the floating chat. */
	void ThankForGift(const UsersInfosWgtChild::GiftData &gift);
	/* Copies the floating chat's existence, view width and font size for the pump. */
	void CacheFloatChatMetrics();
	/* Appends message to the pump's queue and wakes it.  Any thread. */
	void QueueChatNews(const Chat::IMMessage &message);
	/* The send task of on_send_chat_message (the work pool). */
	void SendChatTask(bool isClean, const QString &text);
	/* The watch-together list from the service (the work pool), kept by the interface
	 * thread, which then adds the watch-together button. */
	void QueueMovieListTask();
	void AddTaviMovieButton();
	void CreateIMClientWhenSignedIn();
	QSize PreviewPixelSize() const;
	/* Stores the canvas corner and scale for the interface thread's members and the
	 * render callback's placement. */
	void SetPreviewGeometry(const PreviewGeometry &geometry);
	static void OnBeautyInitError(void *data, calldata_t *params);
	/* The default scene of a missing or damaged collection; the host's one message
	 * naming the kept copies of damaged collection files; the load log of the current
	 * scene. */
	void CreateDefaultScene();
	void TellDamagedFilesKept(const std::vector<std::string> &kept);
	void LogLoadedScene();
	void SetCurrentSceneRef(ZUBScene scene);
	/* Invokes a slot that another area of the window adds (with source when it is not
	 * null), or logs once that it waits for that area (part).  Any thread. */
	void InvokeLaterSlot(const char *slot, const char *signature, const char *part,
			     const ZUBSource &source, Qt::ConnectionType type);

	/* The core's signals (mainframe-source-events.cpp, mainframe-scenes.cpp). */
	static void OnSourceCreate(void *data, calldata_t *params);
	static void OnSourceRemove(void *data, calldata_t *params);
	static void OnSourceActivate(void *data, calldata_t *params);
	static void OnSourceDeactivate(void *data, calldata_t *params);
	static void OnSourceRename(void *data, calldata_t *params);
	static void OnCameraFilterAdd(void *data, calldata_t *params);
	static void OnCameraFilterRemove(void *data, calldata_t *params);
	static void OnMediaStop(void *data, calldata_t *params);
	static void OnTransitionVideoStop(void *data, calldata_t *params);
	static void OnTransitionStop(void *data, calldata_t *params);
	static void OnSceneItemAdd(void *data, calldata_t *params);
	static void OnSceneItemSelect(void *data, calldata_t *params);
	static void OnSceneItemDeselect(void *data, calldata_t *params);
	static void OnSceneReorder(void *data, calldata_t *params);
	static void OnSceneItemRemove(void *data, calldata_t *params);
	static void OnSelectSceneHotkey(void *data, zub_hotkey_id id, zub_hotkey_t *hotkey,
					bool pressed);
	static bool AddExistingSceneItem(zub_scene_t *scene, zub_sceneitem_t *item, void *param);

	/* Appended to from core threads (media connections): under m_signalMutex. */
	std::mutex m_signalMutex;
	ZUBSignalList m_signalConnections;
	zub_source_t *m_fadeTransition = nullptr;
	ZUBSource m_currentTransition;
	ZUBSignal m_transitionVideoStop, m_transitionStop;
	/* Read from the graphics thread (GetCurrentScene): under m_currentSceneMutex. */
	mutable std::mutex m_currentSceneMutex;
	ZUBScene m_currentScene;
	zub_weak_source_t *m_lastScene = nullptr;
	/* The most recently created camera's filter watch. */
	ZUBSignal m_cameraFilterAdd, m_cameraFilterRemove;
	/* Written on the activating thread, read by the beauty settings: under the mutex. */
	mutable std::mutex m_beautyFilterMutex;
	zub_weak_source_t *m_beautyFilter = nullptr;
	os_cpu_usage_info_t *m_cpuUsage = nullptr;
	ConfigHandle m_profileConfig;

	QTimer m_chatTimer;
	QTimer *m_durationTimer = nullptr;

	/* The program's one image download thread (the live-room code queues through
	 * AddDownloadTask). */
	std::unique_ptr<DownloadThread> m_downloadThread;
	std::unique_ptr<ThreadPool> m_pWorkThreadPtr;
	std::unique_ptr<ThreadPool> m_pChatPumpThreadPtr;
	std::mutex m_chatMutex;
	std::condition_variable m_chatWake;
	bool m_chatPumpStop = false;
	std::deque<Chat::IMMessage> m_chatNews;
	std::deque<std::unique_ptr<UsersInfosWgtChild::GiftData>> m_giftNews;
	/* Rendered items waiting for the delivery tick: under m_renderMutex (never held
	 * together with m_chatMutex). */
	std::mutex m_renderMutex;
	std::deque<Chat::IMMessage> m_panelChats, m_floatChats;
	std::deque<UsersInfosWgtChild::GiftData> m_panelGifts, m_floatGifts;
	/* The floating chat as the interface thread last saw it (created, resized, font
	 * changed or deleted): the pump reads these, never the window. */
	std::atomic<bool> m_floatChatAlive{false};
	std::atomic<int> m_floatChatWidth{300};
	std::atomic<int> m_floatChatFontSize{15};
	int m_profileVersion = 0;
	/* The vote companion's control dialog, made on the first click. */
	QPointer<QWidget> m_plugInSetting;

	mutable std::mutex m_placementMutex;
	CanvasPlacement m_placement;

	/* The push mode: shared, so a stop queued on the work pool keeps it alive while the
	 * interface thread replaces it; the last release deletes it on the interface
	 * thread. */
	std::shared_ptr<NormalVideoMode> MakePushMode();
	void FillPusherParams(PusherParams &params);
	void SetPushMode(std::shared_ptr<NormalVideoMode> mode);
	/* The push's stop (push mode or master channel) without the reports. */
	void StopPushOnly(const std::shared_ptr<NormalVideoMode> &mode);
	/* StopPusher without waiting: the normal route's push mode stops on its own threads
	 * at once; the master channel's teardown (service reports, channel, engine) is
	 * queued on the work pool, ahead of a retry's start. */
	void StopPusherSoon();
	/* What the end of one show stops and tells: the push mode the window held at its end,
	 * the stream-down's name when one is owed, the show's number. */
	struct ShowEnd {
		std::shared_ptr<NormalVideoMode> mode;
		std::string streamDownName;
		bool streamDown = false;
		unsigned show = 0;
	};
	/* The end of the running show as it stands now, taking the stream-down it owes.
	 * Interface thread. */
	ShowEnd TakeShowEnd();
	/* The end of the show as StopStreaming makes it; m_bStreaming is cleared only while
	 * no later show has started.  Any thread (the work pool's when queued). */
	void EndShow(const ShowEnd &end);
	/* The host's end of the show: it is over for every control at once, and its end,
	 * with the stream-down it still owes, is queued on the work pool. */
	void QueueEndShow();
	/* A show runs and the host has not ended it: what the controls go by (m_bStreaming
	 * holds on until the show's end has been reported).  Interface thread. */
	bool LiveForHost() const { return m_bStreaming && !m_showEnding; }
	/* The live start's clock (and, from the button, the co-host switch's state). */
	void MarkLiveStart(bool linkStatus);
	bool BattleRunning() const;
	/* A guide text for the room chat at the first tick and every 300 s of live time. */
	void QueueGuideText(uint32_t liveSeconds);
	void UpdateRecordUI(int state);
	void ShowRecordFolderTip();
	/* After a stop: false, with the window's box naming the folder, when the recording's
	 * file is no longer there (its folder was deleted or moved while it recorded). */
	bool RecordingFileFound();
	/* The save-failure notice's presenter: the window's box saying what could not be
	 * saved to path (mainframe-save-failures.cpp). */
	static void ShowSaveFailureBox(SavedFile kind, const std::string &path);
	mutable std::mutex m_pushModeMutex;
	std::shared_ptr<NormalVideoMode> m_pushMode;

	/* Games (mainframe-games.cpp): the queue window (CDlgGamesQueue), made on the first
	 * live press, and the waiting-players badge (CDlgGamesWait), made after the first
	 * successful set-up; both kept for the window's life. */
	void CreateGamesQueue();
	void ShowGamesWaitBadge();
	/* One player request by its name; a failure logs failure (one %s, the error) and
	 * shows the failure box. */
	void SendGamesPlayerRequest(const char *request, const char *id, const char *reason,
				    const char *failure);
	/* The set-up's dialog on the fetched configuration, then its update. */
	void RunGamesSetting();
	/* Sends the refresh of the queue's players. */
	void SendGamesRefresh();
	QWidget *m_gamesQueueDlg = nullptr;
	QWidget *m_gamesWaitBadge = nullptr;
	/* Which games requests are under way.  The set-up keeps the games button disabled
	 * until its update is answered; a start press is refused while the previous one is
	 * under way; a refresh asked meanwhile is sent once the running one is answered. */
	bool m_gamesSettingUp = false, m_gamesStarting = false;
	bool m_gamesRefreshing = false, m_gamesRefreshAgain = false;
};

namespace ZUBBasic
{
/* The main window, or null once it has been destroyed (or before it exists). */
CMainFrame *Instance();
/* The capture exclusion of a shown top-level window (nothing below the system version
 * that has it, which the version stand-in never reports here). */
void SetDisplayAffinity(QWidget *window);
} // namespace ZUBBasic

/* Moves item so that the top-left corner of its bounding box (the smallest x and y of
 * its transformed corners) lands on point; only the position changes. */
void SetSceneItemTopLeft(zub_sceneitem_t *item, const vec2 &point);

/* Registers CMainFrame as the start-up's main-window factory and as the owner of the
 * live windows' parentless boxes (mainframe-register.cpp).  Before the start-up. */
void RegisterMainFrame();
