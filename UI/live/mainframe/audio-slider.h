/* CWndAudioSlider: the main window's compact volume control of one kind of audio source
 * (the desktop sound or the microphone): a mute switch with an icon, a slider from 0 to
 * 4096 and a right-click menu ("滤镜", "高级音频属性").  Every attached source follows the
 * control together: the slider gives all their faders position value / 4096, the switch
 * mutes or unmutes all of them, and a change made on any of them shows on the control.
 *
 * Interface thread.  The sources' fader callbacks and "mute" signals arrive on core
 * threads and only queue VolumeChanged and VolumeMuted on the control. */
#pragma once

#include "zub-wrappers.h"

#include <zub-fader.h>

#include <QWidget>

#include <vector>

class QCheckBox;
class QSlider;
class QVBoxLayout;
class Menu;
class VolControl;

class CWndAudioSlider : public QWidget
{
	Q_OBJECT

      public:
	static constexpr int kMaximum = 4096;

	/* unmutedIcon and mutedIcon: the switch's indicator images (resource paths). */
	CWndAudioSlider(QString unmutedIcon, QString mutedIcon, QWidget *parent);
	/* Ends every entry as RemoveSource does. */
	~CWndAudioSlider() override;

	/* Attaches source (a new entry with a reference, a logarithmic fader and a mixer
	 * strip below the slider row), shows its fader position and applies its mute state to
	 * every attached source.  A source attached twice has two entries. */
	void AddSource(ZUBSource source);
	/* Detaches the first entry of source: reference, fader, "mute" connection and strip
	 * go.  Nothing when the source is not attached. */
	void RemoveSource(ZUBSource source);

	/* What the window and tests read. */
	QSlider *Slider() const { return m_slider; }
	QCheckBox *MuteSwitch() const { return m_mute; }
	Menu *ContextMenu() const { return m_menu; }
	int SourceCount() const { return (int)m_entries.size(); }
	zub_fader_t *Fader(int index) const { return m_entries[(size_t)index].fader; }
	int LastValue() const { return m_lastValue; }
	bool LastMuted() const { return m_lastMuted; }

      public slots:
	void onValueChange(int nValue);
	void onSetMuted(bool checked);
	void VolumeChanged();
	void VolumeMuted(bool muted);
	void showMenu(QPoint pos);
	void onFilters(bool checked);
	void openAdvProperty(bool checked);

      private:
	struct Entry {
		ZUBSource source;
		zub_fader_t *fader = nullptr;
		VolControl *strip = nullptr;
	};
	void EndEntry(Entry &entry);

	QSlider *m_slider = nullptr;
	QCheckBox *m_mute = nullptr;
	QVBoxLayout *m_layout = nullptr;
	Menu *m_menu = nullptr;
	std::vector<Entry> m_entries;
	int m_lastValue = kMaximum;
	bool m_lastMuted = false;
};
