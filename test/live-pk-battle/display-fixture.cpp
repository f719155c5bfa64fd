/* The display test fixture and its message builders. */
#include "display-fixture.h"

namespace battletest
{

bool SamePicture(const QLabel *label, const char *resource)
{
	const QPixmap shown = label->pixmap(Qt::ReturnByValue);
	// The null check matters: a label without a picture would otherwise equal a resource that
	// failed to load, as two null images compare equal.
	return !shown.isNull() && shown.toImage() == QPixmap(resource).toImage();
}

// Results 1 and 2 mirror each other, own and opponent's stamps exchanged; result 3 shows the same
// stamp on both sides.
const ResultStamps kResultStamps[3] = {
    {1, ":/res/images/res/pk/main/ret-sheng-li.png", ":/res/images/res/pk/main/ret-shi-bai.png"},
    {2, ":/res/images/res/pk/main/ret-shi-bai.png", ":/res/images/res/pk/main/ret-sheng-li.png"},
    {3, ":/res/images/res/pk/main/ret-ping-ju.png", ":/res/images/res/pk/main/ret-ping-ju.png"},
};

PK::IM_MSG::StarPkLinkSuccess::MainStruct LinkSuccess(const std::string &taviid,
						      const std::string &master_room,
						      const std::string &slave_room,
						      const std::string &nick)
{
	PK::IM_MSG::StarPkLinkSuccess::Unit unit;
	unit.data.master_roomid = master_room;
	unit.data.slave_roomid = slave_room;
	unit.data.other_nickname = nick;
	PK::IM_MSG::StarPkLinkSuccess::Group group;
	// The sender's id belongs to the group, while the rooms and the nickname belong to the unit
	// inside it.
	group.taviid = taviid;
	group.units.push_back(unit);
	PK::IM_MSG::StarPkLinkSuccess::MainStruct message;
	message.groups.push_back(group);
	return message;
}

PK::IM_MSG::RoundPkInfo::MainStruct RoundMessage(const Round &round)
{
	PK::IM_MSG::RoundPkInfo::Unit unit;
	unit.data = round;
	PK::IM_MSG::RoundPkInfo::Group group;
	group.units.push_back(unit);
	PK::IM_MSG::RoundPkInfo::MainStruct message;
	message.groups.push_back(group);
	return message;
}

Round MakeRound(int stage, int status, int time, const std::function<void(Round &)> &edit)
{
	Round r;
	r.stage = stage;
	r.status = status;
	r.time = time;
	// Set before edit runs, so edit can replace the round number as well as the three values
	// passed in.
	r.round = 1;
	if (edit)
		edit(r);
	return r;
}

void DisplayTest::SetUp()
{
	// The base comes first because it creates the preview that becomes the display's parent and
	// gives it its size.
	BattleTest::SetUp();
	display = new PKMainWgt(preview.get());
	display->setObjectName("pk_main_wgt");
	display->resize(preview->size());
	closes = std::make_unique<QSignalSpy>(display, &PKMainWgt::signal_on_close_pk);
}

void DisplayTest::TearDown()
{
	// The reverse of SetUp: first the spy, then the display, then the preview. Deleting the
	// display while its parent lives takes it off the parent's list of children, so the preview
	// does not delete it a second time.
	closes.reset();
	delete display;
	display = nullptr;
	BattleTest::TearDown();
}

void DisplayTest::Link(const std::string &taviid)
{
	// Our own room is the master, and the opponent is taviid in room 9002.
	emit api().signal_im_StarPkLinkSuccess(LinkSuccess(taviid, kOwnRoom, "9002", "Bea"));
}

void DisplayTest::SendRound(const Round &round)
{
	emit api().signal_im_RoundPkInfo(RoundMessage(round));
}

void DisplayTest::EnterPhase(int phase)
{
	// Each phase is reached from a fresh link success, so a test can call this repeatedly. The 300
	// s count-downs keep the phase from running out while the test works.
	Link();
	/* Phase 1 gets a record with a running time that starts no round, which keeps the
	 * link success's poll away. */
	if (phase == 1)
		SendRound(MakeRound(0, 0, 5));
	else if (phase == 2)
		SendRound(MakeRound(1, 1, 300));
	else if (phase == 3)
		SendRound(MakeRound(1, 2, 300));
	else if (phase == 4)
		SendRound(MakeRound(2, 3, 300));
	// A failure here leaves only this helper; the calling test records it and carries on.
	ASSERT_EQ(display->Phase(), phase);
}

QWidget *DisplayTest::Child(const char *name)
{
	return display->findChild<QWidget *>(name);
}

} // namespace battletest
