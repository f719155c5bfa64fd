/* The main window's two volume controls: the microphone above the desktop sound in the
 * bottom bar, and the attaching of audio sources to them as the core activates and
 * deactivates them.  Interface thread. */
#include "mainframe.h"

#include "audio-slider.h"

#include <zub.h>

#include <QVBoxLayout>

#include <cstring>

namespace
{
constexpr const char *kMicType = "wasapi_input_capture";
constexpr const char *kDesktopType = "wasapi_output_capture";
} // namespace

void CMainFrame::BuildAudioSliders()
{
	m_micAudioSlider = new CWndAudioSlider(":/res/images/UI/mic_open@3x.png",
					       ":/res/images/UI/mic_close@3x.png", m_bottomBar);
	m_micAudioSlider->setObjectName("micAudioSlider");
	m_desktopAudioSlider = new CWndAudioSlider(":/res/images/UI/audioopen3x.png",
						   ":/res/images/UI/audio_mute2x.png", m_bottomBar);
	m_desktopAudioSlider->setObjectName("desktopAudioSlider");
	m_sliderColumn->addWidget(m_micAudioSlider);
	m_sliderColumn->addWidget(m_desktopAudioSlider);
}

void CMainFrame::ActivateAudioSource(ZUBSource source)
{
	if (!source)
		return;
	zub_data_t *priv = zub_source_get_private_settings(source);
	const bool hidden = zub_data_get_bool(priv, "mixer_hidden");
	zub_data_release(priv);
	if (hidden)
		return;
	const char *id = zub_source_get_id(source);
	if (strcmp(id, kMicType) == 0)
		m_micAudioSlider->AddSource(source);
	else if (strcmp(id, kDesktopType) == 0)
		m_desktopAudioSlider->AddSource(source);
}

void CMainFrame::DeactivateAudioSource(ZUBSource source)
{
	if (!source)
		return;
	if (strcmp(zub_source_get_id(source), kMicType) == 0)
		m_micAudioSlider->RemoveSource(source);
	else
		m_desktopAudioSlider->RemoveSource(source);
}
