/* The DirectSound and waveOut renderers: one audio input pin whose samples are counted,
 * not played (dshow_script::rendered_bytes). */
#include "own-filter.h"

namespace
{

class AudioRenderer : public dshow::OwnFilter
{
      public:
	AudioRenderer() : OwnFilter(CLSID_DSoundRender)
	{
		AM_MEDIA_TYPE in = {};
		in.majortype = MEDIATYPE_Audio;
		add_pin(new dshow::OwnPin(this, L"Audio Input pin (rendered)", PINDIR_INPUT, in));
	}

	HRESULT receive(dshow::OwnPin *, IMediaSample *sample) override
	{
		LONG length = sample->GetActualDataLength();
		if (length > 0)
			dshow::count_rendered((size_t)length);
		return S_OK;
	}
};

} // namespace

namespace dshow
{

HRESULT create_audio_renderer(REFIID iid, void **out)
{
	auto *renderer = new AudioRenderer;
	HRESULT hr = renderer->QueryInterface(iid, out);
	renderer->Release();
	return hr;
}

} // namespace dshow
