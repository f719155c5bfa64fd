/* A read-back fault for whole-program runs: once put in place, every map of a stage surface
 * fails, as it does after a failed read-back, and the core repeats the last good picture.
 * It reaches into the core's graphics interface, so no module the program ships carries a
 * test hook; it stays until the program ends. */
#pragma once

/* Puts the fault in place under the core's graphics context, which every map runs in;
 * false when the core has no graphics. */
bool FailReadBacks();
