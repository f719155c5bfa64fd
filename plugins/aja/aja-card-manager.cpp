/* The card manager: enumeration of the scanner's cards into entries, and their release. */
#include "aja-card-manager.h"
#include "aja-rules.h"

#include <unistd.h>

namespace aja
{
namespace
{

/* The card ID of the card the scanner lists at index (see CardEntry::GetCardID). */
std::string card_id_at(ULWord index)
{
	CNTV2Card card(UWord(index), "");
	std::string serial;
	if (card.GetSerialNumberString(serial))
		return NTV2DeviceIDToString(card.GetDeviceID()) + "_" + serial;
	return card.GetDescription();
}

} // namespace

CardManager &CardManager::Instance()
{
	/* Never destroyed: entries may be walked by other modules until the process ends. */
	static CardManager *instance = new CardManager;
	return *instance;
}

void CardManager::EnumerateCards()
{
	std::lock_guard<std::mutex> lock(mMutex);
	CNTV2DeviceScanner scanner(true);
	for (const NTV2DeviceInfo &info : scanner.GetDeviceInfoList()) {
		const std::string id = card_id_at(info.deviceIndex);
		auto found = mCardEntries.find(id);
		if (found != mCardEntries.end()) {
			if (found->second->GetCardIndex() == info.deviceIndex)
				continue;
			mCardEntries.erase(found);
		}
		CardEntryPtr entry(new CardEntry(info.deviceIndex, id));
		if (entry->Initialize())
			mCardEntries.emplace(id, entry);
	}
}

void CardManager::ClearCardEntries()
{
	std::lock_guard<std::mutex> lock(mMutex);
	for (const auto &item : mCardEntries) {
		CNTV2Card *card = item.second->GetCard();
		if (!card)
			continue;
		card->SetSuspendHostAudio(false);
		card->SetEveryFrameServices(NTV2_STANDARD_TASKS);
		if (NTV2DeviceGetNumHDMIVideoOutputs(card->GetDeviceID()) > 0)
			card->SetHDMIOutAudioSource2Channel(NTV2_AudioChannel1_2,
							    NTV2_AUDIOSYSTEM_1);
		card->ReleaseStreamForApplicationWithReference(kAppCode, int32_t(getpid()));
	}
	mCardEntries.clear();
}

} // namespace aja
