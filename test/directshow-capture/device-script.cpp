/* Scripted hardware for the capture device tests. */
#include "device-script.h"

namespace dshow_test
{

// Describes scripted capture hardware as plain data, and offers helpers that list a graph's
// filters, search captured log lines and build info frames. Devices are tied together by medium
// ids: crossbar output and card input share id 1, card output and encoder input share id 2. The
// source file sits on the last pin of that chain, on the card or on the encoder.
KSPIN_MEDIUM Medium(ULONG id)
{
	return KSPIN_MEDIUM{GUID(DSHOW_OWN_GUID(0x900)), id, 0};
}

dshow_script::Device Crossbar(const std::wstring &path, const KSPIN_MEDIUM &out)
{
	dshow_script::Device crossbar = VideoDevice(L"Crossbar", path, {});
	crossbar.category = KSCATEGORY_CROSSBAR;
	crossbar.crossbar = true;
	dshow_script::Pin in = InputPin(L"Video Composite In");
	dshow_script::Pin decoder = InputPin(L"Video Decoder Out");
	decoder.direction = PINDIR_OUTPUT;
	decoder.mediums = {out};
	crossbar.pins = {in, decoder};
	return crossbar;
}

std::vector<dshow_script::Device> TransportCard(const CardOptions &options)
{
	dshow_script::Pin in = InputPin(L"Analog Video In");
	in.mediums = {Medium(1)};
	dshow_script::Pin out = InputPin(options.outputPin);
	out.direction = PINDIR_OUTPUT;
	out.types = {dshow_script::transport_type()};
	dshow_script::Source source;
	source.file = options.file;
	/* One packet per sample: a file of whole packets is delivered to its end. */
	source.sample_bytes = 188;

	dshow_script::Device card = VideoDevice(options.name, L"card", {});
	std::vector<dshow_script::Device> devices;
	if (options.crossbar)
		devices.push_back(Crossbar(L"crossbar", Medium(1)));
	if (!options.encoder) {
		out.source = source;
		card.pins = {in, out};
		devices.push_back(card);
		return devices;
	}
	out.mediums = {Medium(2)};
	card.pins = {in, out};
	devices.push_back(card);

	dshow_script::Device encoder = VideoDevice(L"Encoder", L"encoder", {});
	encoder.category = KSCATEGORY_ENCODER;
	dshow_script::Pin encIn = InputPin(L"Encoder In");
	encIn.mediums = {Medium(2)};
	// Copying keeps the direction and media type; the medium must be replaced, or the encoder's
	// output would carry the same id as its input.
	dshow_script::Pin encOut = out;
	encOut.name = L"Encoder Out";
	encOut.mediums = {Medium(3)};
	encOut.source = source;
	encoder.pins = {encIn, encOut};
	devices.push_back(encoder);
	return devices;
}

std::vector<std::wstring> FilterNames(IFilterGraph *graph)
{
	std::vector<std::wstring> names;
	DShow::ComPtr<IEnumFilters> filters;
	DShow::ComPtr<IBaseFilter> filter;
	ULONG fetched = 0;
	if (!graph || FAILED(graph->EnumFilters(filters.Assign())))
		return names;
	while (filters->Next(1, filter.Assign(), &fetched) == S_OK && filter) {
		FILTER_INFO info = {};
		filter->QueryFilterInfo(&info);
		// QueryFilterInfo adds a reference to the graph it returns, which would leak without this
		// release.
		if (info.pGraph)
			info.pGraph->Release();
		names.push_back(info.achName);
	}
	return names;
}

bool HasLinePrefix(LogCapture &log, DShow::LogType type, const std::wstring &prefix)
{
	for (const LogLine &line : log.lines())
		if (line.type == type && line.text.compare(0, prefix.size(), prefix) == 0)
			return true;
	return false;
}

// The length byte is independent of the payload size, so a test can make them disagree; payload
// beyond 32 bytes is cut off.
std::vector<uint8_t> InfoFrame(uint8_t type, uint8_t length, std::vector<uint8_t> payload, bool fix)
{
	std::vector<uint8_t> frame(32, 0);
	frame[0] = type;
	frame[1] = 1;
	frame[2] = length;
	for (size_t i = 0; i < payload.size() && 4 + i < frame.size(); i++)
		frame[4 + i] = payload[i];
	if (fix) {
		uint8_t sum = 0;
		// Byte 3 is still zero here. For bytes summing to 0xB5 the checksum becomes 0x4B, making
		// the total 0 modulo 256.
		for (size_t i = 0; i < (size_t)length + 4 && i < frame.size(); i++)
			sum = (uint8_t)(sum + frame[i]);
		frame[3] = (uint8_t)(0x100 - sum);
	}
	return frame;
}

} // namespace dshow_test
