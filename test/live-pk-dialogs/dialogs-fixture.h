/* What the battle dialog tests add to the in-battle display's fixture (the stand-in, the
 * session, the toasts and the journal's forms): scripted replies of the battle paths,
 * host records, and a folder of the test's own. */
#pragma once

#include "battle-fixture.h"

#include <QWidget>

#include <functional>

#include <string>

namespace dialogtest
{

using battletest::Form;
using battletest::Spin;
using battletest::WaitFor;

/* Answers the next shown window that has a child named childName (a message box's
 * "content_lb", the refuse box's "cancle_btn") once it appears, within timeout_ms.  Every
 * live window is window-modal, so the active modal widget may be another one (a toast). */
void AnswerWindowWith(const char *childName, std::function<void(QWidget *)> answer,
		      int timeout_ms = 10000);

/* A host of the invitation lists. */
PK_UserItem Host(const std::string &taviid, int type, const std::string &nickname = "");

class DialogTest : public battletest::BattleTest
{
      protected:
	static void SetUpTestSuite();
	/* Every POST to path answers body (count answers, -1 always). */
	static void Reply(const std::string &path, const std::string &body, int count = -1);
	/* An answer {"ec":ec,"em":em}. */
	static void ReplyEc(const std::string &path, int ec, const std::string &em, int count = -1);
	/* The decoded forms of the POSTs to path, waiting (bounded) for n of them. */
	std::vector<Form> PostsAfter(const std::string &path, size_t n);
	/* The number of toasts showing text. */
	size_t ToastCount(const std::string &text) const;
	/* A fresh empty folder below the stand-in's run folder. */
	static std::string Folder(const std::string &name);
};

} // namespace dialogtest
