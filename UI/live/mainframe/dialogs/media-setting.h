/* mediaSetting: the host's modal settings dialog for the stream's picture and sound
 * (clarity, resolution, bitrate, frame rate), the desktop-audio and microphone devices of
 * the core's output channels 1 and 3, and the recording folder.  It reads the main
 * window's profile ("Video", "SimpleOutput") when built; choosing a folder writes the
 * folder keys at once; closing with btn_close applies the devices, writes the video keys,
 * saves the profile and resets the video, so the next push reads the new values.
 *
 * Stored values that the lists do not offer (a size, bitrate or frame rate the service's
 * clarity entry or the presets lack) are added to their list and shown as the current
 * choice, so nothing is replaced unseen.  Closing writes only the groups (size, frame
 * rate, bitrate, clarity level) whose choice differs from what the dialog showed when it
 * opened: a dialog closed untouched leaves the profile as it was.
 * Interface thread only; the caller owns the dialog and runs it once. */
#pragma once

#include "base-wnd.h"
#include "media-encode-config.h"

#include <zub-data.h>

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class CMainFrame;
class QComboBox;
class QRadioButton;
struct Ui_MediaSetting;

class mediaSetting : public BaseWnd
{
	Q_OBJECT

      public:
	/* settings: the main window's m_mediaSettings (its "path" follows the chosen
	 * folder); window: the parent, owner of the profile and the clarity configuration. */
	mediaSetting(zub_data_t *settings, CMainFrame *window);
	~mediaSetting() override;

      public slots:
	/* btn_close: applies everything and ends the run with result 1. */
	void on_cancel_clicked();
	/* toolButton: the folder chooser. */
	void on_update_clicked();
	/* A clarity button that the service's configuration labelled. */
	void on_res_clicked();

      private:
	/* Fills combo with "禁用" and the "device_id" list of sourceId, and selects the
	 * device of the source on channel. */
	void LoadAudioDevices(QComboBox *combo, int channel, const char *sourceId);
	void LoadVideoSettings();
	void SetSuperPreset();
	void SetHighPreset();
	void SetNormalPreset();
	void SetPreset(int button);
	void FillFromClarityEntry(const EncodeConfigItem &entry);
	void SaveVideoSettings();
	void ApplyAudioDevice(QComboBox *combo, int channel, const char *sourceId,
			      const char *localeKey);
	QRadioButton *FirstCheckedClarityButton() const;

	/* The choice of each group that closing may write. */
	struct VideoChoice {
		QVariant resolution; /* the current size item's data; invalid without one */
		QString bitrate, framerate;  /* the current texts; null without an item */
		QRadioButton *clarity = nullptr;
	};
	VideoChoice CurrentVideoChoice() const;

	CMainFrame *m_mainFrame;
	zub_data_t *m_mediaSettings;
	std::vector<QRadioButton *> m_clarityButtons;
	std::unique_ptr<Ui_MediaSetting> ui;
	MediaEncodeConfig m_clarityConfig;
	/* What the dialog showed once the stored values were loaded. */
	VideoChoice m_loadedChoice;
};
