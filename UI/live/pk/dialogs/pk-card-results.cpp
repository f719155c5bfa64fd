/* Shows the user cards PKApi answers. */
#include "pk-card-results.h"

#include "pk-api.h"
#include "room-panels-seam.h"

// Passes each card answered with code 0 to the room panels and drops failed ones without a
// message.
void ConnectPkCardResults(QObject *context)
{
	QObject::connect(&PKApi::get_instance(), &PKApi::onPKCardV2Result, context,
			 [](PK_CardV2 card, int retCode, std::string) {
				 if (retCode == 0)
					 RoomPanelsSeamSlot::Get().ShowUserCard(card);
			 });
}
