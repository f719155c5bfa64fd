/* The key relay test encoder and the journal reader of keyed-mutex hand-overs. */
#include "key-relay-encoder.h"

#include "d3d11-standin.h"
#include "zub-encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// Opens shared textures on a device of its own and keeps one keyed mutex per handle. It owns all
// these COM references; the mutexes are released before the context and device they came from.
struct KeyRelay {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	std::map<uint32_t, IDXGIKeyedMutex *> opened;

	~KeyRelay()
	{
		for (auto &entry : opened)
			if (entry.second)
				entry.second->Release();
		if (context)
			context->Release();
		if (device)
			device->Release();
	}

	// A handle that cannot be opened is stored as null, so later calls return null without trying
	// again.
	IDXGIKeyedMutex *mutex_of(uint32_t handle)
	{
		auto found = opened.find(handle);
		if (found != opened.end())
			return found->second;
		ID3D11Texture2D *texture = nullptr;
		IDXGIKeyedMutex *mutex = nullptr;
		if (SUCCEEDED(device->OpenSharedResource((HANDLE)(uintptr_t)handle,
							 IID_ID3D11Texture2D, (void **)&texture))) {
			texture->QueryInterface(IID_IDXGIKeyedMutex, (void **)&mutex);
			// The mutex is another interface of the same object, so its reference keeps the
			// texture alive.
			texture->Release();
		}
		opened[handle] = mutex;
		return mutex;
	}
};

void *relay_create(zub_data_t *, zub_encoder_t *)
{
	auto *relay = new KeyRelay;
	IDXGIFactory1 *factory = nullptr;
	IDXGIAdapter1 *adapter = nullptr;
	if (SUCCEEDED(CreateDXGIFactory1(IID_IDXGIFactory1, (void **)&factory))) {
		if (SUCCEEDED(factory->EnumAdapters1(0, &adapter))) {
			const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
			// An explicit adapter requires D3D_DRIVER_TYPE_UNKNOWN. A failure at any step here
			// leaves `device` null, which the check below turns into a failed create.
			D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1,
					  D3D11_SDK_VERSION, &relay->device, nullptr,
					  &relay->context);
			adapter->Release();
		}
		factory->Release();
	}
	if (!relay->device) {
		delete relay;
		return nullptr;
	}
	return relay;
}

void relay_destroy(void *data)
{
	delete static_cast<KeyRelay *>(data);
}

// Takes the texture with `lock_key` and hands it on with the key the caller put in `*next_key`,
// producing no packet. With keys 0 and 1 the journal reads A0 R1. If the texture cannot be
// acquired, `*next_key` is set back to `lock_key`, since the key has not moved.
bool relay_encode_texture(void *data, uint32_t handle, int64_t, uint64_t lock_key,
			  uint64_t *next_key, struct encoder_packet *, bool *received)
{
	*received = false;
	IDXGIKeyedMutex *mutex = static_cast<KeyRelay *>(data)->mutex_of(handle);
	// Compared with S_OK because WAIT_TIMEOUT and WAIT_ABANDONED are positive values that
	// SUCCEEDED would accept.
	if (!mutex || mutex->AcquireSync(lock_key, 1000) != S_OK) {
		*next_key = lock_key;
		return false;
	}
	mutex->ReleaseSync(*next_key);
	return true;
}

} // namespace

void register_key_relay_encoder()
{
	struct zub_encoder_info info = {};
	info.id = "key_relay_encoder";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.caps = ZUB_ENCODER_CAP_PASS_TEXTURE;
	info.get_name = [](void *) { return "Key relay"; };
	info.create = relay_create;
	info.destroy = relay_destroy;
	info.encode_texture = relay_encode_texture;
	zub_register_encoder(&info);
}

std::map<uint32_t, std::vector<std::string>> keyed_handoffs()
{
	std::map<uint32_t, std::vector<std::string>> out;
	for (size_t i = 0; i < d3d11_standin_journal_size(); i++) {
		const char *call = d3d11_standin_journal_call(i);
		const bool acquire = strcmp(call, "AcquireSync") == 0;
		if (!acquire && strcmp(call, "ReleaseSync") != 0)
			continue;
		unsigned handle = 0;
		unsigned long long key = 0;
		// Only the first two numbers are read, so further arguments are ignored; an entry without
		// both is skipped. Order is kept per handle, not between handles.
		if (sscanf(d3d11_standin_journal_args(i), "%u %llu", &handle, &key) == 2)
			out[handle].push_back((acquire ? "A" : "R") + std::to_string(key));
	}
	return out;
}

// Checks each neighbouring pair. For A0 R1 A1 with only "A0 R1" allowed it returns "R1 A1 (at 2:
// A0 R1 A1)". Fewer than two entries give the empty string, as does a sequence with no unexpected
// pair.
std::string first_unexpected_step(const std::vector<std::string> &sequence,
				  const std::vector<std::string> &allowed)
{
	for (size_t i = 1; i < sequence.size(); i++) {
		const std::string step = sequence[i - 1] + " " + sequence[i];
		if (std::find(allowed.begin(), allowed.end(), step) != allowed.end())
			continue;
		std::string around = step + " (at " + std::to_string(i) + ":";
		// Shows up to six entries before position i and five after; the test on i keeps the
		// unsigned subtraction from wrapping.
		for (size_t k = i > 6 ? i - 6 : 0; k < std::min(sequence.size(), i + 6); k++)
			around += " " + sequence[k];
		return around + ")";
	}
	return "";
}
