/* The room panels' side of the main window's RoomPanelsSeam: the operations of the room
 * panels that exist so far answer through them; the rest keep the null behaviour. */
#pragma once

#include "room-panels-seam.h"

class RoomPanels : public RoomPanelsSeam
{
      public:
	/* UsersInfosWgtChild::GiftTools::BuildGiftHtml. */
	void BuildGiftHtml(UsersInfosWgtChild::GiftData &gift, int fontSize) override;
	/* GlobalGiftData::GiftData of the process: LoadGiftList and FindGift. */
	void LoadGiftList() override;
	GiftInfo FindGift(const std::string &productId) override;
};

/* Installs the process's RoomPanels in RoomPanelsSeamSlot.  Start-up, before the main
 * window is built. */
void InstallRoomPanels();
