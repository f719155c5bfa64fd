/* The audience lists' card requests and their failure notice. */
#include "audience-card-requests.h"

#include "pk-api.h"
#include "toast.h"

namespace UsersInfos
{

// Keeps the asked ids in request order: a success removes its own id, while a failure removes the
// oldest and shows one toast.
CardRequests::CardRequests()
{
	connect(&PKApi::get_instance(), &PKApi::onPKCardV2Result, this, &CardRequests::OnResult);
}

void CardRequests::Ask(const QString &taviid)
{
	pending << taviid;
	PKApi::get_instance().CardV2(taviid.toStdString(), 0);
}

void CardRequests::OnResult(const PK_CardV2 &card, int retCode, const std::string &errorDesc)
{
	if (pending.isEmpty())
		return;
	if (retCode == 0) {
		// Removes a single entry, so a viewer asked for twice still has one request waiting.
		pending.removeOne(QString::fromStdString(card.taviid));
		return;
	}
	pending.removeFirst();
	Toast::get_instance().Show(QString::fromStdString(errorDesc), 5000);
}

} // namespace UsersInfos
