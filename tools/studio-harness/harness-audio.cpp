/* The studio harness's audio panel: a horizontal mixer strip with the properties button
 * per active audio source, and the advanced audio dialog. */
#include "studio-harness.h"

#include "vol-control.h"

#include <zub.h>

#include <QVBoxLayout>

#include <algorithm>

// Shows a mixer strip for each active audio source in a window of its own. The core's activate and
// deactivate signals reach static callbacks, which wrap the source in a reference and call the
// AddAudioStrip or RemoveAudioStrip slot by name. Both slots find strips through the strips
// vector. The signals are connected before the active sources are enumerated, so none is missed in
// between; a source seen both ways is dropped by the duplicate check.
void StudioHarness::BuildAudioPanel()
{
	audioPanel = std::make_unique<QWidget>();
	audioPanel->setObjectName("audioPanel");
	audioPanel->setWindowTitle("tavi-studio-harness audio");
	auto *layout = new QVBoxLayout(audioPanel.get());
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addStretch();
	audioPanel->resize(400, 200);
	audioPanel->move(geometry().left(), geometry().bottom() + 40);
	audioPanel->show();

	signal_handler_t *global = zub_get_signal_handler();
	audioSignals.emplace_back(global, "source_activate", OnSourceActivate, this);
	audioSignals.emplace_back(global, "source_deactivate", OnSourceDeactivate, this);
	zub_enum_sources(
	    [](void *param, zub_source_t *source) {
		    if (zub_source_active(source))
			    static_cast<StudioHarness *>(param)->AddAudioStrip(
				ZUBSource::Ref(source));
		    return true;
	    },
	    this);
}

VolControl *StudioHarness::Strip(zub_source_t *source) const
{
	for (VolControl *strip : strips)
		if (strip->GetSource() == source)
			return strip;
	return nullptr;
}

void StudioHarness::AddAudioStrip(ZUBSource source)
{
	if (!source || !(zub_source_get_output_flags(source) & ZUB_SOURCE_AUDIO) || Strip(source))
		return;
	auto *strip = new VolControl(source, true, false);
	strip->setParent(audioPanel.get());
	connect(strip, &VolControl::ConfigClicked, this, [this, strip]() {
		configuredSources.push_back(zub_source_get_name(strip->GetSource()));
	});
	auto *layout = static_cast<QVBoxLayout *>(audioPanel->layout());
	// The layout's last entry is the stretch, so a strip goes in just before it: with two strips
	// count() is 3 and the third lands at index 2.
	layout->insertWidget(layout->count() - 1, strip);
	strips.push_back(strip);
}

void StudioHarness::RemoveAudioStrip(ZUBSource source)
{
	VolControl *strip = Strip(source);
	if (!strip)
		return;
	// The vector does not own the strip, so the entry goes first and leaves no dangling pointer
	// for Strip() to read.
	strips.erase(std::find(strips.begin(), strips.end(), strip));
	delete strip;
}

void StudioHarness::OnSourceActivate(void *param, calldata_t *data)
{
	ZUBSource source =
	    ZUBSource::Ref(static_cast<zub_source_t *>(calldata_ptr(data, "source")));
	// From another thread this call is queued, which needs ZUBSource registered as a metatype;
	// Start does that before the panel is built.
	QMetaObject::invokeMethod(static_cast<QObject *>(param), "AddAudioStrip",
				  Q_ARG(ZUBSource, source));
}

void StudioHarness::OnSourceDeactivate(void *param, calldata_t *data)
{
	ZUBSource source =
	    ZUBSource::Ref(static_cast<zub_source_t *>(calldata_ptr(data, "source")));
	QMetaObject::invokeMethod(static_cast<QObject *>(param), "RemoveAudioStrip",
				  Q_ARG(ZUBSource, source));
}

ZUBBasicAdvAudio *StudioHarness::OpenAdvAudio()
{
	advAudio = new ZUBBasicAdvAudio(this);
	advAudio->show();
	return advAudio;
}
