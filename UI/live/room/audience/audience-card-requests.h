/* The user cards the audience lists ask for.  A double-click on a row asks PKApi for the
 * viewer's card; the card itself is shown by the one card handler of the main window,
 * which sees every card result whoever asked.  What stays with the lists is the failure
 * notice of a request they made: shown once per failed request (not once per panel or
 * row painter), and never for a request of another window.  Interface thread. */
#pragma once

#include "singleton.h"

#include <QObject>
#include <QStringList>

#include <string>

struct PK_CardV2;

namespace UsersInfos
{

class CardRequests : public QObject, public Singleton<CardRequests>
{
	Q_OBJECT
	friend class Singleton<CardRequests>;

      public:
	/* Asks for the card of taviid (PKApi::CardV2 with "iscache" 0) and remembers it. */
	void Ask(const QString &taviid);
	/* Requests of the lists still waiting for their result. */
	int Pending() const { return pending.size(); }

      private:
	CardRequests();
	/* The result of any card request.  PKApi answers its requests one at a time in the
	 * order asked, so a failure while one of ours waits is taken as the oldest of ours
	 * when no success of ours can be told apart. */
	void OnResult(const PK_CardV2 &card, int retCode, const std::string &errorDesc);

	QStringList pending;
};

} // namespace UsersInfos
