// The entry transcript, built into the test program and into the dialog probe module.
#include "entry-transcript.h"

#include <vector>

// Writes one what=value line per result, entry by entry in map order, so two transcripts can be
// compared as plain text. The claims and releases below change who owns a channel, so their order
// is part of the result.
std::string EntryTranscript(aja::CardManager &manager)
{
	std::vector<std::pair<std::string, aja::CardEntryPtr>> entries;
	{
		// The lock covers only the copying. Holding it through the calls below would deadlock if
		// one of them took the same mutex, since std::mutex is not recursive.
		std::lock_guard<std::mutex> lock(manager.GetMutex());
		for (const auto &item : manager.GetCardEntries())
			entries.emplace_back(item.first, item.second);
	}
	std::string out;
	auto put = [&](const std::string &what, const std::string &value) {
		out += what + "=" + value + "\n";
	};
	auto flag = [&](const std::string &what, bool value) { put(what, value ? "1" : "0"); };
	for (auto &item : entries) {
		aja::CardEntry &e = *item.second;
		const NTV2DeviceID id = e.GetDeviceID();
		put("key", item.first);
		put("index", std::to_string(e.GetCardIndex()));
		put("id", e.GetCardID());
		put("display", e.GetDisplayName());
		put("serial", e.GetCardString());
		put("device", std::to_string(uint32_t(id)));
		// An entry may hold no card; that is written as "none" instead of calling through a null
		// pointer.
		CNTV2Card *card = e.GetCard();
		put("card", card ? card->GetModelName() + " " +
				       std::to_string(uint32_t(card->GetDeviceID()))
				 : "none");
		put("lookup",
		    manager.GetCardEntry(e.GetCardID()) == item.second ? "same" : "other");
		flag("in_use", e.ChannelInUse(NTV2_CHANNEL1));
		flag("ready_a", e.ChannelReady(NTV2_CHANNEL2, "probe-a"));
		flag("acquire_a", e.AcquireChannel(NTV2_CHANNEL2, NTV2_MODE_CAPTURE, "probe-a"));
		// probe-b asks for, then tries to release, the channel that probe-a has just claimed.
		flag("ready_b", e.ChannelReady(NTV2_CHANNEL2, "probe-b"));
		flag("release_b", e.ReleaseChannel(NTV2_CHANNEL2, NTV2_MODE_CAPTURE, "probe-b"));
		flag("in_ready", e.InputSelectionReady(aja::IOSelection::SDI1_2, id, "probe-b"));
		flag("out_ready", e.OutputSelectionReady(aja::IOSelection::SDI3, id, "probe-b"));
		flag("acquire_in",
		     e.AcquireInputSelection(aja::IOSelection::SDI1_2, id, "probe-b"));
		flag("acquire_out",
		     e.AcquireOutputSelection(aja::IOSelection::SDI3, id, "probe-b"));
		// The releases after this use probe-c, so the rename must stay between the claims and the
		// releases.
		flag("rename", e.UpdateChannelOwnerName("probe-b", "probe-c"));
		flag("release_out",
		     e.ReleaseOutputSelection(aja::IOSelection::SDI3, id, "probe-c"));
		flag("release_in",
		     e.ReleaseInputSelection(aja::IOSelection::SDI1_2, id, "probe-c"));
		flag("release_a", e.ReleaseChannel(NTV2_CHANNEL2, NTV2_MODE_CAPTURE, "probe-a"));
		flag("initialize", e.Initialize());
	}
	return out;
}
