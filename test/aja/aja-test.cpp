// The shared fixture of the AJA tests.
#include "aja-test.h"
#include "aja-props.h"

/* The test program has no module text table: every key stands for itself. */
const char *aja::LookupModuleText(const char *key)
{
	return key;
}

aja::CardEntryPtr AjaTest::plug(const std::string &model, const std::string &serial, int *handle)
{
	int card = ajasim::add_card(model, serial);
	if (handle)
		*handle = card;
	EXPECT_GE(card, 0) << model;
	aja::CardManager &manager = aja::CardManager::Instance();
	manager.EnumerateCards();
	std::lock_guard<std::mutex> lock(manager.GetMutex());
	for (const auto &item : manager.GetCardEntries())
		if (int(item.second->GetCardIndex()) == ajasim::scanner_index(card))
			return item.second;
	return nullptr;
}

std::vector<std::string> AjaTest::journal_texts(int card)
{
	std::vector<std::string> out;
	for (const auto &e : ajasim::journal(card))
		out.push_back(e.text);
	return out;
}
