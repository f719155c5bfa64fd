/* The room panels installed into the main window's seam. */
#include "room-panels.h"

#include "gift-catalogue.h"
#include "gift-tools.h"

void RoomPanels::BuildGiftHtml(UsersInfosWgtChild::GiftData &gift, int fontSize)
{
	UsersInfosWgtChild::GiftTools::get_instance().BuildGiftHtml(gift, fontSize);
}

void RoomPanels::LoadGiftList()
{
	GlobalGiftData::GiftData::get_instance().LoadGiftList();
}

RoomPanelsSeam::GiftInfo RoomPanels::FindGift(const std::string &productId)
{
	const GlobalGiftData::GiftInfo entry =
	    GlobalGiftData::GiftData::get_instance().FindGift(productId);
	GiftInfo info;
	info.name = entry.name;
	info.image = entry.image;
	info.price = entry.price;
	return info;
}

void InstallRoomPanels()
{
	static RoomPanels panels;
	RoomPanelsSeamSlot::Install(&panels);
}
