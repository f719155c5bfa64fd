/* Shared pieces of the AJA tests: a fixture that starts every test with no card plugged
 * and an empty card manager, and helpers to plug cards and read a card's journal. */
#pragma once

#include "aja-card-manager.h"
#include "ajasim.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AjaTest : public ::testing::Test
{
      protected:
	void SetUp() override { reset(); }
	void TearDown() override { reset(); }

	static void reset()
	{
		aja::CardManager::Instance().ClearCardEntries();
		ajasim::remove_all();
	}

	/* Plugs a card and enumerates; the entry made for it (null when none was).  handle,
	 * when given, receives the card's stand-in handle. */
	aja::CardEntryPtr plug(const std::string &model, const std::string &serial,
			       int *handle = nullptr);

	/* The texts of the card's journal since the last clear. */
	static std::vector<std::string> journal_texts(int card);

	LogCapture log_;
};
