/* Test "window_capture" and "game_capture" types standing where the capture plug-in
 * would be, on a core started once for the program: their "window" lists hold what the
 * test put into test_window_choices at the time the list is read. */
#pragma once

#include <string>
#include <utility>
#include <vector>

/* (text, value) of each list item, in order. */
extern std::vector<std::pair<std::string, std::string>> test_window_choices;
