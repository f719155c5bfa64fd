/* COM object creation by class id, task memory, strings and property values, the system
 * message texts of the stand-in, the CoInitialize record and the failure rules. */
#include "internal.h"

#include "util/base.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{

// Supplies the COM and OLE calls that the other code uses, with failures that can be set up by
// name. CoCreateInstance, CoTaskMemAlloc and others ask injected, which counts the call and
// returns a matching rule's code; rules come from the environment at the first such call or from
// fail. The media type helpers use the task allocator, so an injected allocation failure reaches
// them too. Rules and counts share one mutex, while the CoInitialize depth belongs to each thread.
struct Rule {
	HRESULT hr;
	int nth;   /* 0: every call */
	int calls; /* calls since the rule was set */
};

std::mutex rules_mutex;
std::map<std::string, Rule> rules;
// Counts calls with or without a rule until clear_failures, whereas Rule::calls starts again when
// its rule is replaced.
std::map<std::string, int> call_counts;
bool env_read = false;

// Reads comma-separated items of the form name=code@n. "Connect=0x80004005@2" makes the second
// Connect return E_FAIL; without "@2" every Connect does. Items with no name or no '=' are
// skipped. The caller holds rules_mutex.
void read_env_rules()
{
	const char *env = getenv("TAVI_DSHOW_FAIL");
	if (!env)
		return;
	std::string text = env;
	size_t pos = 0;
	while (pos <= text.size()) {
		size_t end = text.find(',', pos);
		if (end == std::string::npos)
			end = text.size();
		std::string item = text.substr(pos, end - pos);
		size_t eq = item.find('=');
		if (eq != std::string::npos && eq > 0) {
			std::string call = item.substr(0, eq);
			std::string value = item.substr(eq + 1);
			int nth = 0;
			size_t at = value.find('@');
			if (at != std::string::npos) {
				nth = atoi(value.c_str() + at + 1);
				value.resize(at);
			}
			// Parsed as unsigned because failure codes have the top bit set and would not fit a
			// signed 32-bit long; base 0 takes hexadecimal and decimal.
			HRESULT hr = (HRESULT)strtoul(value.c_str(), nullptr, 0);
			rules[call] = Rule{hr, nth, 0};
		}
		pos = end + 1;
	}
}

thread_local int co_init_depth = 0;

/* The stand-in's own descriptions of the codes its calls return. */
const std::map<DWORD, const wchar_t *> &message_table()
{
	static const std::map<DWORD, const wchar_t *> table = {
	    {(DWORD)E_FAIL, L"The call did not succeed.\r\n"},
	    {(DWORD)E_NOTIMPL, L"The call is not implemented by this object.\r\n"},
	    {(DWORD)E_NOINTERFACE, L"The object does not offer that interface.\r\n"},
	    {(DWORD)E_POINTER, L"A pointer that the call needs was null.\r\n"},
	    {(DWORD)E_OUTOFMEMORY, L"There was not enough memory for the call.\r\n"},
	    {(DWORD)E_INVALIDARG, L"An argument of the call was out of range.\r\n"},
	    {(DWORD)REGDB_E_CLASSNOTREG, L"No object of that class can be made here.\r\n"},
	    {(DWORD)DSHOW_E_DEVICE_IN_USE,
	     L"The capture device did not answer; another program may be using it.\r\n"},
	    {(DWORD)VFW_E_NOT_CONNECTED, L"The pin is not connected.\r\n"},
	    {(DWORD)VFW_E_NO_ACCEPTABLE_TYPES, L"The pins found no media type they share.\r\n"},
	};
	return table;
}

} // namespace

namespace dshow
{

HRESULT injected(const char *call)
{
	std::lock_guard<std::mutex> lock(rules_mutex);
	if (!env_read) {
		env_read = true;
		read_env_rules();
	}
	call_counts[call]++;
	auto it = rules.find(call);
	if (it == rules.end())
		return S_OK;
	Rule &rule = it->second;
	// With nth 2, the first call after the rule was set passes, the second returns hr and the
	// third passes again.
	rule.calls++;
	if (rule.nth == 0 || rule.nth == rule.calls)
		return rule.hr;
	return S_OK;
}

void log_once()
{
	static std::once_flag once;
	std::call_once(once, [] {
		blog(LOG_INFO, "dshow stand-in: scripted capture devices, not DirectShow; "
			       "scripted capture cards encode with x264");
	});
}

AM_MEDIA_TYPE *task_media_type(const AM_MEDIA_TYPE &type)
{
	auto *copy = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
	if (!copy)
		return nullptr;
	copy_media_type(*copy, type);
	return copy;
}

void copy_media_type(AM_MEDIA_TYPE &dst, const AM_MEDIA_TYPE &src)
{
	// dst is overwritten without being freed, so it must own nothing on entry. Its format fields
	// are reset at once so that a failed allocation leaves no format rather than a pointer shared
	// with src.
	dst = src;
	dst.pbFormat = nullptr;
	dst.cbFormat = 0;
	if (src.cbFormat && src.pbFormat) {
		dst.pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(src.cbFormat));
		if (dst.pbFormat) {
			memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
			dst.cbFormat = src.cbFormat;
		}
	}
	if (dst.pUnk)
		dst.pUnk->AddRef();
}

void clear_media_type(AM_MEDIA_TYPE &type)
{
	CoTaskMemFree(type.pbFormat);
	if (type.pUnk)
		type.pUnk->Release();
	// Zeroing lets the same type be cleared again without a double free.
	memset(&type, 0, sizeof(type));
}

void delete_task_media_type(AM_MEDIA_TYPE *type)
{
	if (!type)
		return;
	clear_media_type(*type);
	CoTaskMemFree(type);
}

// The result owns its format block, so the caller has to end it with clear_media_type. If the
// allocation fails, the type comes back without a format.
AM_MEDIA_TYPE to_media_type(const dshow_script::MediaType &type)
{
	AM_MEDIA_TYPE mt = {};
	mt.majortype = type.major;
	mt.subtype = type.subtype;
	mt.formattype = type.format_type;
	mt.bTemporalCompression = type.temporal_compression;
	mt.bFixedSizeSamples = !type.temporal_compression;
	mt.lSampleSize = type.sample_size;
	if (!type.format.empty()) {
		mt.pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(type.format.size()));
		if (mt.pbFormat) {
			memcpy(mt.pbFormat, type.format.data(), type.format.size());
			mt.cbFormat = (ULONG)type.format.size();
		}
	}
	return mt;
}

wchar_t *task_string(const std::wstring &text)
{
	auto *copy = static_cast<wchar_t *>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
	if (copy)
		wcscpy(copy, text.c_str());
	return copy;
}

void copy_name(wchar_t *field, size_t count, const std::wstring &text)
{
	// count includes the terminator: with count 4, "abcdef" becomes "abc". wcsncpy leaves cut text
	// unterminated, hence the next line.
	wcsncpy(field, text.c_str(), count - 1);
	field[count - 1] = 0;
}

} // namespace dshow

namespace dshow_script
{

void fail(const std::string &call, HRESULT hr, int nth)
{
	std::lock_guard<std::mutex> lock(rules_mutex);
	// If injected has not run yet, this keeps the environment's rules from being loaded over the
	// ones set here.
	env_read = true;
	rules[call] = Rule{hr, nth, 0};
}

void clear_failures()
{
	std::lock_guard<std::mutex> lock(rules_mutex);
	env_read = true;
	rules.clear();
	call_counts.clear();
	// Takes records_mutex while rules_mutex is held, so code that holds records_mutex must not
	// call anything that reaches injected, CoTaskMemAlloc included.
	dshow::clear_records();
}

int calls(const std::string &call)
{
	std::lock_guard<std::mutex> lock(rules_mutex);
	auto it = call_counts.find(call);
	return it == call_counts.end() ? 0 : it->second;
}

int co_initialized()
{
	return co_init_depth;
}

} // namespace dshow_script

extern "C" {

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	if (outer)
		return E_INVALIDARG;
	HRESULT hr = dshow::injected("CoCreateInstance");
	if (FAILED(hr))
		return hr;
	if (clsid == CLSID_FilterGraph)
		return dshow::create_filter_graph(iid, out);
	if (clsid == CLSID_CaptureGraphBuilder2)
		return dshow::create_graph_builder(iid, out);
	if (clsid == CLSID_SystemDeviceEnum)
		return dshow::create_device_enumerator(iid, out);
	if (clsid == CLSID_MemoryAllocator)
		return dshow::create_memory_allocator(iid, out);
	// Has a rule name of its own besides CoCreateInstance, as the audio renderer does, so one kind
	// of object can fail alone.
	if (clsid == CLSID_MPEG2Demultiplexer)
		return FAILED(hr = dshow::injected("Demultiplexer"))
			   ? hr
			   : dshow::create_demultiplexer(iid, out);
	if (clsid == CLSID_DSoundRender || clsid == CLSID_AudioRender)
		return FAILED(hr = dshow::injected("AudioRenderer"))
			   ? hr
			   : dshow::create_audio_renderer(iid, out);
	// Refused before the loop, where a scripted device with a null class id would match.
	if (clsid == GUID_NULL)
		return REGDB_E_CLASSNOTREG;
	auto script = dshow::current_script();
	for (const dshow_script::Device &device : script->devices) {
		if (device.clsid == clsid)
			return dshow::create_device_filter(
			    std::shared_ptr<const dshow_script::Device>(script, &device), iid, out);
	}
	return REGDB_E_CLASSNOTREG;
}

HRESULT CoInitialize(void *reserved)
{
	return CoInitializeEx(reserved, COINIT_MULTITHREADED);
}

HRESULT CoInitializeEx(void *, DWORD)
{
	// The first call on a thread returns S_OK and nested ones S_FALSE; both are successes and need
	// a CoUninitialize.
	return co_init_depth++ ? S_FALSE : S_OK;
}

void CoUninitialize(void)
{
	if (co_init_depth > 0)
		co_init_depth--;
}

void *CoTaskMemAlloc(size_t size)
{
	// A zero size returns before injected is asked, so it is not counted and uses up no nth rule.
	if (!size || FAILED(dshow::injected("CoTaskMemAlloc")))
		return nullptr;
	return malloc(size);
}

void CoTaskMemFree(void *ptr)
{
	free(ptr);
}

BSTR SysAllocString(const wchar_t *text)
{
	if (!text)
		return nullptr;
	size_t n = wcslen(text) + 1;
	auto *copy = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
	if (copy)
		wmemcpy(copy, text, n);
	return copy;
}

void SysFreeString(BSTR text)
{
	free(text);
}

void VariantInit(VARIANT *value)
{
	memset(value, 0, sizeof(*value));
}

HRESULT VariantClear(VARIANT *value)
{
	if (!value)
		return E_POINTER;
	if (value->vt == VT_BSTR)
		SysFreeString(value->bstrVal);
	memset(value, 0, sizeof(*value));
	return S_OK;
}

DWORD FormatMessageW(DWORD flags, const void *, DWORD code, DWORD, wchar_t *buffer, DWORD size,
		     void *)
{
	if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer)
		return 0;
	auto it = message_table().find(code);
	if (it == message_table().end())
		return 0;
	size_t n = wcslen(it->second);
	// In this mode buffer is really the address of the caller's pointer, size is ignored, and the
	// text has to be freed with LocalFree. The returned length leaves out the terminator.
	if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
		auto *text = static_cast<wchar_t *>(malloc((n + 1) * sizeof(wchar_t)));
		if (!text)
			return 0;
		wcscpy(text, it->second);
		*reinterpret_cast<wchar_t **>(buffer) = text;
		return (DWORD)n;
	}
	if (size < n + 1)
		return 0;
	wcscpy(buffer, it->second);
	return (DWORD)n;
}

void *LocalFree(void *ptr)
{
	free(ptr);
	return nullptr;
}

} // extern "C"
