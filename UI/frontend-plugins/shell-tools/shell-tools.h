/* The tools of shell-tools, set up and torn down by the module's entry. */
#pragma once

void init_captions();
void free_captions();
void init_scene_switcher();
void free_scene_switcher();
void init_output_timer();
void free_output_timer();
