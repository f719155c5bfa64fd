/* The scripted device tree: device information lists, parents and identifiers of device
 * nodes (every instance id and parent id the script names is a node), and the interface
 * paths of wave input devices. */
#include "internal.h"

#include <cwctype>
#include <mutex>
#include <vector>

// A list keeps the node of each device opened into it, in order. A device opened twice is held
// twice, and SetupDiDeleteDeviceInfo removes one entry per call.
struct dshow_devinfo_list {
	std::vector<DEVINST> opened;
};

namespace
{

// Guards nodes. It is not recursive, and node_of and id_of take it themselves, so neither may be
// called with it held.
std::mutex nodes_mutex;
// Entries are appended and not removed or reordered, which keeps a DEVINST valid once handed out;
// 0 stays free to mean no node.
std::vector<std::wstring> nodes; /* DEVINST n is nodes[n - 1] */

// Compares without regard to case, so vid_1a and VID_1A are the same device.
bool same_id(const std::wstring &a, const std::wstring &b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
		if (towupper(a[i]) != towupper(b[i]))
			return false;
	return true;
}

/* The node of id, made on first use; 0 for an empty id. */
DEVINST node_of(const std::wstring &id)
{
	if (id.empty())
		return 0;
	std::lock_guard<std::mutex> lock(nodes_mutex);
	for (size_t i = 0; i < nodes.size(); i++)
		if (same_id(nodes[i], id))
			return (DEVINST)(i + 1);
	nodes.push_back(id);
	return (DEVINST)nodes.size();
}

// Copies the id out under the lock, because a push_back in node_of can move the strings. Zero and
// numbers beyond the table fail and leave id untouched.
bool id_of(DEVINST node, std::wstring &id)
{
	std::lock_guard<std::mutex> lock(nodes_mutex);
	if (node == 0 || node > nodes.size())
		return false;
	id = nodes[node - 1];
	return true;
}

/* Whether the script knows id as a device or as some device's parent. */
bool known(const std::wstring &id)
{
	auto script = dshow::current_script();
	for (const auto &d : script->devices)
		if ((!d.instance_id.empty() && same_id(d.instance_id, id)) ||
		    (!d.parent_id.empty() && same_id(d.parent_id, id)))
			return true;
	return false;
}

} // namespace

extern "C" {

HDEVINFO SetupDiCreateDeviceInfoList(const GUID *, HWND)
{
	return new dshow_devinfo_list;
}

BOOL SetupDiOpenDeviceInfoW(HDEVINFO list, const wchar_t *instance_id, HWND, DWORD,
			    SP_DEVINFO_DATA *data)
{
	if (!list || list == INVALID_HANDLE_VALUE_DEVINFO || !instance_id || !data ||
	    data->cbSize != sizeof(SP_DEVINFO_DATA))
		return FALSE;
	// Checked before node_of, which would otherwise add a node for whatever string it is given.
	if (!known(instance_id))
		return FALSE;
	data->DevInst = node_of(instance_id);
	data->ClassGuid = GUID_NULL;
	list->opened.push_back(data->DevInst);
	return TRUE;
}

BOOL SetupDiDeleteDeviceInfo(HDEVINFO list, SP_DEVINFO_DATA *data)
{
	if (!list || list == INVALID_HANDLE_VALUE_DEVINFO || !data)
		return FALSE;
	for (auto it = list->opened.begin(); it != list->opened.end(); ++it) {
		if (*it == data->DevInst) {
			list->opened.erase(it);
			return TRUE;
		}
	}
	return FALSE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO list)
{
	if (!list || list == INVALID_HANDLE_VALUE_DEVINFO)
		return FALSE;
	delete list;
	return TRUE;
}

CONFIGRET CM_Get_Parent(DEVINST *parent, DEVINST node, ULONG)
{
	std::wstring id;
	if (!parent || !id_of(node, id))
		return CR_NO_SUCH_DEVNODE;
	auto script = dshow::current_script();
	for (const auto &d : script->devices) {
		// A device without a parent id is passed over. The parent gets its node here if it had
		// none, so a caller can walk up to devices it has not opened.
		if (!d.parent_id.empty() && same_id(d.instance_id, id)) {
			*parent = node_of(d.parent_id);
			return CR_SUCCESS;
		}
	}
	return CR_NO_SUCH_DEVNODE;
}

CONFIGRET CM_Get_Device_IDW(DEVINST node, wchar_t *buffer, ULONG length, ULONG)
{
	std::wstring id;
	if (!buffer || !id_of(node, id))
		return CR_NO_SUCH_DEVNODE;
	// length counts characters and the terminator needs one: an id of 10 characters fits from
	// length 11 up.
	if (length < id.size() + 1)
		return CR_BUFFER_SMALL;
	wcscpy(buffer, id.c_str());
	return CR_SUCCESS;
}

MMRESULT waveInMessage(HWAVEIN device, UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
	if (message != DRV_QUERYDEVICEINTERFACE && message != DRV_QUERYDEVICEINTERFACESIZE)
		return MMSYSERR_NOTSUPPORTED;
	// The handle carries the device number itself and is not a pointer to anything.
	int id = (int)(uintptr_t)device;
	auto script = dshow::current_script();
	for (const auto &d : script->devices) {
		if (d.wave_in_id < 0 || d.wave_in_id != id)
			continue;
		// In bytes with the terminator: with a 4-byte wchar_t, a path of 9 characters takes 40.
		// The size query reports this figure and the path query demands at least as much in
		// param2.
		size_t bytes = (d.wave_in_interface.size() + 1) * sizeof(wchar_t);
		if (message == DRV_QUERYDEVICEINTERFACESIZE) {
			if (!param1)
				return MMSYSERR_INVALPARAM;
			*reinterpret_cast<ULONG *>(param1) = (ULONG)bytes;
			return MMSYSERR_NOERROR;
		}
		if (!param1 || param2 < bytes)
			return MMSYSERR_INVALPARAM;
		wcscpy(reinterpret_cast<wchar_t *>(param1), d.wave_in_interface.c_str());
		return MMSYSERR_NOERROR;
	}
	return MMSYSERR_BADDEVICEID;
}

} // extern "C"
