/* The compiler library of the stand-in, "D3DCompiler_47": it checks the target, that a
 * function "main" is defined and that brackets balance, and wraps the text in a blob with
 * the stand-in's bytecode header.  It does not compile HLSL.  A test scripts the next
 * failures with d3dcompile_standin_fail (found by dlsym). */
#include "d3d11-standin.h"
#include "util/base.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace
{

class Blob final : public ID3DBlob
{
      public:
	Blob(const void *data, size_t size)
	    : bytes((const uint8_t *)data, (const uint8_t *)data + size)
	{
	}
	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		if (iid != IID_IUnknown)
			return E_NOINTERFACE;
		*out = static_cast<IUnknown *>(this);
		AddRef();
		return S_OK;
	}
	ULONG AddRef() override { return ++refs; }
	ULONG Release() override
	{
		ULONG left = --refs;
		if (!left)
			delete this;
		return left;
	}
	void *GetBufferPointer() override { return bytes.data(); }
	size_t GetBufferSize() override { return bytes.size(); }
	std::vector<uint8_t> bytes;

      private:
	~Blob() = default;
	std::atomic<ULONG> refs{1};
};

std::mutex script_mutex;
std::string scripted_message;
HRESULT scripted_hr = S_OK;

HRESULT fail(ID3DBlob **errors, HRESULT hr, const std::string &message)
{
	if (errors && !message.empty())
		*errors = new Blob(message.c_str(), message.size() + 1);
	return hr;
}

bool brackets_balance(const std::string &text)
{
	std::string open;
	for (char c : text) {
		if (c == '(' || c == '[' || c == '{') {
			open.push_back(c);
		} else if (c == ')' || c == ']' || c == '}') {
			char want = c == ')' ? '(' : c == ']' ? '[' : '{';
			if (open.empty() || open.back() != want)
				return false;
			open.pop_back();
		}
	}
	return open.empty();
}

} // namespace

/* Makes the next compile fail with hr and message (an empty message gives no message
 * blob); hr S_OK forgets the script. */
extern "C" EXPORT void d3dcompile_standin_fail(HRESULT hr, const char *message)
{
	std::lock_guard<std::mutex> lock(script_mutex);
	scripted_hr = hr;
	scripted_message = message ? message : "";
}

extern "C" EXPORT HRESULT D3DCompile(const void *src, size_t size, const char *name, const void *,
				     void *, const char *entry, const char *target, UINT, UINT,
				     ID3DBlob **code, ID3DBlob **errors)
{
	static std::once_flag logged;
	std::call_once(logged, [] {
		blog(LOG_INFO, "D3DCompile stand-in: checks the entry point and wraps the text; "
			       "it does not compile HLSL");
	});
	if (code)
		*code = nullptr;
	if (errors)
		*errors = nullptr;
	{
		std::lock_guard<std::mutex> lock(script_mutex);
		if (scripted_hr != S_OK) {
			HRESULT hr = scripted_hr;
			scripted_hr = S_OK;
			return fail(errors, hr, scripted_message);
		}
	}
	const HRESULT invalid = E_INVALIDARG;
	std::string label = name ? name : "";
	if (!src || !code)
		return invalid;
	if (!target || (strcmp(target, "vs_4_0") != 0 && strcmp(target, "ps_4_0") != 0))
		return fail(errors, invalid, label + ": error X3501: unsupported target");
	std::string text((const char *)src, size);
	std::regex entry_point("\\b" + std::string(entry ? entry : "") +
			       "\\s*\\([^)]*\\)\\s*(:\\s*\\w+\\s*)?\\{");
	if (!entry || !std::regex_search(text, entry_point))
		return fail(errors, invalid,
			    label + ": error X3501: '" + (entry ? entry : "") +
				"': entrypoint not found");
	if (!brackets_balance(text))
		return fail(errors, invalid, label + ": error X3000: unbalanced brackets");

	d3d11_standin_bytecode header{};
	memcpy(header.magic, "TVSB", 4);
	header.stage = target[0];
	strncpy(header.target, target, sizeof(header.target) - 1);
	std::vector<uint8_t> bytes((const uint8_t *)&header, (const uint8_t *)(&header + 1));
	bytes.insert(bytes.end(), text.begin(), text.end());
	*code = new Blob(bytes.data(), bytes.size());
	return S_OK;
}
