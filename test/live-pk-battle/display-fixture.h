/* The display over a preview-sized parent, and the battle messages the tests emit from
 * PKApi as the IM client's records would arrive. */
#pragma once

#include "battle-fixture.h"
#include "pk-main-wgt.h"

#include <QLabel>
#include <QSignalSpy>

#include <functional>

namespace battletest
{

using Round = PK::IM_MSG::RoundPkInfo::Data;

PK::IM_MSG::StarPkLinkSuccess::MainStruct LinkSuccess(const std::string &taviid,
						      const std::string &master_room,
						      const std::string &slave_room,
						      const std::string &nick);
PK::IM_MSG::RoundPkInfo::MainStruct RoundMessage(const Round &round);
/* A round record (stage, status, time) with the rest changed by edit. */
Round MakeRound(int stage, int status, int time,
		const std::function<void(Round &)> &edit = nullptr);

/* The label shows the picture of resource. */
bool SamePicture(const QLabel *label, const char *resource);

/* A round's result and the stamps it shows, ours and the opponent's. */
struct ResultStamps {
	int ret;
	const char *own, *oppo;
};
extern const ResultStamps kResultStamps[3];

class DisplayTest : public BattleTest
{
      protected:
	void SetUp() override;
	void TearDown() override;

	void Link(const std::string &taviid = "9001");
	void SendRound(const Round &round);
	/* Link success and one record: phase 2, 3 or 4 with a long count-down. */
	void EnterPhase(int phase);
	QWidget *Child(const char *name);
	template <class T> T *ChildOf() { return display->findChild<T *>(); }

	PKMainWgt *display = nullptr;
	std::unique_ptr<QSignalSpy> closes;
};

} // namespace battletest
