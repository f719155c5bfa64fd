/* The card manager and its card entries, shared by the aja module and the AJA output
 * dialog plug-in.  The dialog receives the manager's address with the global signal
 * "aja_loaded", walks the entries itself while holding the manager's mutex and calls the
 * entries' virtual operations on objects that live in the aja module.  The member order of
 * both classes and the order of the virtual operations are therefore a contract between the
 * two libraries: change neither.  Everything the dialog may call is either virtual or
 * defined in this header. */
#pragma once

#include "aja-io-selection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace aja
{

class CardManager;

/* One opened card and the record of which owner (a source's name or an output's ID) holds
 * which of its channels: bit n of an owner's set stands for NTV2_CHANNEL1 + n.  Held by
 * shared reference.  Every operation may be called from
 * any thread; the owner map is guarded by the entry's mutex. */
class CardEntry
{
      public:
	/* Closes the kit card and deletes it. */
	virtual ~CardEntry();

	/* Puts the card into the state the plug-in works from (application ownership, system
	 * audio suspended, routing cleared, free-run reference, loopback off, frame stores at
	 * "1080p59.94a" YCbCr and disabled).  False without a card. */
	virtual bool Initialize();
	/* The index under which the scanner listed the card. */
	virtual uint32_t GetCardIndex() const;
	/* The card's stable identity: short model name, "_" and serial, or the kit's
	 * description when no serial can be read; the key of the manager's map. */
	virtual std::string GetCardID() const;
	/* "0 - KONA 5 (serial)"; "Unknown" without a card. */
	virtual std::string GetDisplayName();
	/* The card's serial number; "" without a card or serial. */
	virtual std::string GetCardString();
	/* The card's device ID; DEVICE_ID_NOTFOUND (-1) without a card. */
	virtual NTV2DeviceID GetDeviceID();

	/* True when the channel is free or already held by owner. */
	virtual bool ChannelReady(NTV2Channel chan, const std::string &owner);
	/* Takes the channel for owner when it is ready, and with a card enables the
	 * channel's input (capture) or output (display) vertical interrupt and subscribes to
	 * its event.  The readiness test and the taking happen under one hold of the lock. */
	virtual bool AcquireChannel(NTV2Channel chan, NTV2Mode mode, const std::string &owner);
	/* Gives the channel back; false (and no kit call) when owner does not hold it. */
	virtual bool ReleaseChannel(NTV2Channel chan, NTV2Mode mode, const std::string &owner);
	virtual bool InputSelectionReady(IOSelection io, NTV2DeviceID id, const std::string &owner);
	virtual bool OutputSelectionReady(IOSelection io, NTV2DeviceID id,
					  const std::string &owner);
	/* All or nothing: a partial acquisition is released again before false. */
	virtual bool AcquireInputSelection(IOSelection io, NTV2DeviceID id,
					   const std::string &owner);
	virtual bool ReleaseInputSelection(IOSelection io, NTV2DeviceID id,
					   const std::string &owner);
	virtual bool AcquireOutputSelection(IOSelection io, NTV2DeviceID id,
					    const std::string &owner);
	virtual bool ReleaseOutputSelection(IOSelection io, NTV2DeviceID id,
					    const std::string &owner);
	/* Moves old's channels to new (an existing record of new keeps its own set); false
	 * when old has no record. */
	virtual bool UpdateChannelOwnerName(const std::string &oldName, const std::string &newName);
	/* Whether AutoCirculate runs (or cannot be asked) on the channel; false without a
	 * card. */
	virtual bool ChannelInUse(NTV2Channel chan);

	/* The kit card, owned by the entry; null when none could be opened. */
	CNTV2Card *GetCard() { return mCard.get(); }

	/* Opens the card the scanner lists at cardIndex.  Entries are made by the card manager
	 * (and by tests); others borrow them from it. */
	CardEntry(uint32_t cardIndex, const std::string &cardID);

      private:
	bool channel_ready_locked(NTV2Channel chan, const std::string &owner) const;
	/* The output's channels: the monitor channel alone for the two monitor cases. */
	bool monitor_output(IOSelection io, NTV2DeviceID id) const;

	uint32_t mCardIndex;
	std::string mCardID;
	std::unique_ptr<CNTV2Card> mCard;
	std::map<std::string, uint32_t> mChannelOwners;
	mutable std::mutex mMutex;
};

using CardEntryPtr = std::shared_ptr<CardEntry>;
using CardEntries = std::map<std::string, CardEntryPtr>;

/* The one process-wide manager of opened cards, keyed by card ID. */
class CardManager
{
      public:
	/* The manager, made on first use and kept until the process ends. */
	static CardManager &Instance();

	/* (Re)scans the cards and opens entries for new and re-indexed cards; entries of cards
	 * that went away stay. */
	void EnumerateCards();
	/* Gives every card back to the system state and empties the map; entries still held
	 * elsewhere stay alive until their last holder drops them. */
	void ClearCardEntries();

	/* The first entry, in key order, whose card ID equals cardID; empty when none. */
	CardEntryPtr GetCardEntry(const std::string &cardID)
	{
		std::lock_guard<std::mutex> lock(mMutex);
		for (const auto &entry : mCardEntries)
			if (entry.second && entry.second->GetCardID() == cardID)
				return entry.second;
		return nullptr;
	}
	size_t NumCardEntries()
	{
		std::lock_guard<std::mutex> lock(mMutex);
		return mCardEntries.size();
	}
	/* The map, for walking while holding GetMutex(). */
	const CardEntries &GetCardEntries() const { return mCardEntries; }
	std::mutex &GetMutex() { return mMutex; }

      private:
	CardManager() = default;
	CardEntries mCardEntries;
	std::mutex mMutex;
};

} // namespace aja
